/*
 * Converts between byte strings and the symbol strings the diff functions use, in two encodings:
 * UTF-8, where each code point is one symbol, and Bytes, where each byte is one. decodeOne is the
 * single strict UTF-8 decoder; IsValidUtf8 and DecodeInto walk the input with it, and on SSE2
 * builds they first skip or copy sixteen ASCII bytes at a time. FromUtf8 validates before it
 * decodes, and DecodedLength sizes the output by counting continuation bytes, which is exact only
 * for valid input.
 */
#include "dmp/text.h"

#include "dmp/text_internal.h"

#include <algorithm>
#include <stdexcept>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dmp {

namespace {

// Decodes one UTF-8 sequence starting at bytes[i]; returns its length, 0 when invalid.
std::size_t decodeOne(std::string_view bytes, std::size_t i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(bytes[i]);
  if (b0 < 0x80) {
    cp = b0;
    return 1;
  }
  // The lead byte picks the length, its payload bits and the smallest code point that needs this
  // length; 0xC0, 0xC1, 0xF5 to 0xFF and any stray continuation byte are refused here, since they
  // can only begin overlong, out-of-range or misplaced forms.
  std::size_t len;
  char32_t min;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the input is invalid, so nothing is read past the end.
  if (bytes.size() - i < len) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(bytes[i + k]);
    if ((b & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: C3 A9 gives (0x03 << 6) | 0x29 = 0xE9, which is at
    // least min = 0x80, so the length is 2.
    cp = (cp << 6) | (b & 0x3F);
  }
  // min catches overlong three- and four-byte forms (E0 80 80 decodes to 0, below 0x800), the
  // upper bound catches F4 90 and above, and surrogates are no scalar values.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

bool IsValidUtf8(std::string_view bytes) {
  char32_t cp;
  for (std::size_t i = 0; i < bytes.size();) {
    // ASCII runs are the common case in configuration files.
#if defined(__SSE2__)
    while (i + 16 <= bytes.size() &&
           _mm_movemask_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i))) == 0)
      i += 16;
    // Without this check, bytes[i] below would read one past the end when the input ends on a
    // sixteen-byte boundary.
    if (i >= bytes.size()) break;
#endif
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      ++i;
      continue;
    }
    const std::size_t n = decodeOne(bytes, i, cp);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

namespace detail {

std::size_t DecodedLength(std::string_view bytes, Encoding encoding) {
  // Byte text has one symbol per byte, whatever the bytes hold.
  if (encoding == Encoding::Bytes) return bytes.size();
  // One symbol per byte that does not continue a sequence.
  std::size_t i = 0, continuation = 0;
#if defined(__SSE2__)
  const __m128i top = _mm_set1_epi8(static_cast<char>(0xC0)), cont = _mm_set1_epi8(static_cast<char>(0x80));
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    // A lane that equals 0x80 after masking with 0xC0 is a continuation byte; movemask gives one
    // bit per such lane, and popcount counts them.
    continuation += static_cast<std::size_t>(
        __builtin_popcount(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(b, top), cont)))));
  }
#endif
  for (; i < bytes.size(); ++i) continuation += (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80;
  // For example, "a" followed by C3 A9 is three bytes with one continuation byte, so two symbols.
  return bytes.size() - continuation;
}

void DecodeInto(std::string_view bytes, Encoding encoding, char32_t* out) {
  if (encoding == Encoding::Bytes) {
    // The cast through unsigned char keeps bytes 0x80 to 0xFF as 128 to 255 instead of
    // sign-extending them.
    for (const char b : bytes) *out++ = static_cast<unsigned char>(b);
    return;
  }
  char32_t cp;
  for (std::size_t i = 0; i < bytes.size();) {
#if defined(__SSE2__)
    // Sixteen ASCII bytes at a time, widened to symbols.
    if (i + 16 <= bytes.size()) {
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
      if (_mm_movemask_epi8(b) == 0) {
        const __m128i zero = _mm_setzero_si128();
        // Interleaving with zero twice widens each byte to a 32-bit symbol, four per store, so the
        // sixteen symbols land in out[0] to out[15] in order.
        const __m128i lo = _mm_unpacklo_epi8(b, zero), hi = _mm_unpackhi_epi8(b, zero);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi16(lo, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4), _mm_unpackhi_epi16(lo, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), _mm_unpacklo_epi16(hi, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm_unpackhi_epi16(hi, zero));
        out += 16;
        i += 16;
        continue;
      }
    }
#endif
    // Every symbol written consumes one lead byte, so an invalid sequence is met
    // before more symbols are written than DecodedLength counted.
    const std::size_t len = decodeOne(bytes, i, cp);
    if (len == 0) throw std::invalid_argument("invalid UTF-8 at byte " + std::to_string(i));
    *out++ = cp;
    i += len;
  }
}

void AppendEncoded(std::string& out, TextView text, Encoding encoding) {
  if (encoding == Encoding::Bytes) {
    for (const char32_t c : text) {
      if (c > 0xFF) throw std::invalid_argument("symbol above 255 in byte text");
      out.push_back(static_cast<char>(c));
    }
    return;
  }
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
#if defined(__SSE2__)
    // Sixteen ASCII symbols at a time, narrowed to bytes.
    while (i + 16 <= text.size()) {
      const auto* p = reinterpret_cast<const __m128i*>(text.data() + i);
      const __m128i a = _mm_loadu_si128(p), b = _mm_loadu_si128(p + 1);
      const __m128i c = _mm_loadu_si128(p + 2), d = _mm_loadu_si128(p + 3);
      const __m128i any = _mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d));
      // The OR of the sixteen symbols, shifted right by seven, is zero in every lane only when all
      // of them are below 0x80; otherwise the block is left to the scalar code below, one symbol
      // at a time, and the loop tries again after it.
      if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_srli_epi32(any, 7), _mm_setzero_si128())) != 0xFFFF) break;
      // The saturating 32-to-16 and 16-to-8 packs are exact here, because every value is already
      // below 0x80.
      const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
      char chunk[16];
      _mm_storeu_si128(reinterpret_cast<__m128i*>(chunk), bytes);
      out.append(chunk, 16);
      i += 16;
    }
    if (i >= text.size()) break;
#endif
    const char32_t c = text[i];
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      // Two-byte form: 0xE9 becomes 0xC0 | 0x03 = 0xC3, then 0x80 | 0x29 = 0xA9.
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      if (c >= 0xD800 && c <= 0xDFFF) throw std::invalid_argument("surrogate code point in text");
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c <= 0x10FFFF) {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      throw std::invalid_argument("code point above U+10FFFF in text");
    }
  }
}

}  // namespace detail

Text FromUtf8(std::string_view bytes) {
  if (!IsValidUtf8(bytes)) throw std::invalid_argument("invalid UTF-8");
  // Decoded through a small buffer, whole sequences at a time, so the result's
  // memory is written once.
  Text out;
  // The count is exact because the input was validated above, so the result is allocated once.
  out.reserve(detail::DecodedLength(bytes, Encoding::Utf8));
  constexpr std::size_t kChunk = 4096;
  // A chunk is at most 4096 bytes, so it never decodes to more than the 4096 symbols this buffer
  // holds.
  char32_t buf[kChunk];
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t end = std::min(bytes.size(), i + kChunk);
    while (end > i && end < bytes.size() && (static_cast<unsigned char>(bytes[end]) & 0xC0) == 0x80) --end;
    const std::string_view chunk = bytes.substr(i, end - i);
    detail::DecodeInto(chunk, Encoding::Utf8, buf);
    out.append(buf, detail::DecodedLength(chunk, Encoding::Utf8));
    i = end;
  }
  return out;
}

std::string ToUtf8(TextView text) {
  std::string out;
  // One byte per symbol is the least UTF-8 can take; multibyte symbols grow the string further.
  out.reserve(text.size());
  detail::AppendEncoded(out, text, Encoding::Utf8);
  return out;
}

Text FromBytes(std::string_view bytes) {
  Text out(bytes.size(), U'\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) out[i] = static_cast<unsigned char>(bytes[i]);
  return out;
}

std::string ToBytes(TextView text) {
  std::string out(text.size(), '\0');
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] > 0xFF) throw std::invalid_argument("symbol above 255 in byte text");
    out[i] = static_cast<char>(text[i]);
  }
  return out;
}

Encoding EncodingFor(std::initializer_list<std::string_view> texts) {
  // A single text that fails validation switches all of them to Bytes; an empty list gives Utf8.
  for (const auto t : texts)
    if (!IsValidUtf8(t)) return Encoding::Bytes;
  return Encoding::Utf8;
}

Text Decode(std::string_view bytes, Encoding encoding) {
  // Any encoding other than Utf8 is read as Bytes.
  return encoding == Encoding::Utf8 ? FromUtf8(bytes) : FromBytes(bytes);
}

std::string Encode(TextView text, Encoding encoding) {
  return encoding == Encoding::Utf8 ? ToUtf8(text) : ToBytes(text);
}

}  // namespace dmp
