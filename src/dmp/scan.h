#pragma once
// Internal: fast comparisons and searches over symbol arrays, and a text made of
// two pieces (the text before and after a point of change) that can be searched
// without first gluing the pieces together.
#include <cstddef>
#include <algorithm>
#include <cstring>

#include "dmp/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dmp::detail {

// Number of equal symbols at the start of a[0..n) and b[0..n).
inline std::size_t MatchForward(const char32_t* a, const char32_t* b, std::size_t n) {
  if (n == 0 || a[0] != b[0]) return 0;
  std::size_t i = 1;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(x, y)));
    if (mask != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(~mask & 0xFFFF)) / 4;
  }
#endif
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Number of equal symbols at the end of the n symbols before aEnd and bEnd.
inline std::size_t MatchBackward(const char32_t* aEnd, const char32_t* bEnd, std::size_t n) {
  if (n == 0 || aEnd[-1] != bEnd[-1]) return 0;
  std::size_t i = 1;
#if defined(__SSE2__)
  for (; i + 4 <= n; i += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(aEnd - i - 4));
    const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bEnd - i - 4));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(x, y)));
    if (mask != 0xFFFF) {
      const unsigned highest = 31u - static_cast<unsigned>(__builtin_clz(~mask & 0xFFFF));
      return i + (3 - highest / 4);
    }
  }
#endif
  while (i < n && aEnd[-1 - static_cast<std::ptrdiff_t>(i)] == bEnd[-1 - static_cast<std::ptrdiff_t>(i)]) ++i;
  return i;
}

// Position of the first c in p[from..n), or n.
inline std::size_t FindSymbol(const char32_t* p, std::size_t n, std::size_t from, char32_t c) {
  std::size_t i = from;
#if defined(__SSE2__)
  const __m128i needle = _mm_set1_epi32(static_cast<int>(c));
  for (; i + 4 <= n; i += 4) {
    const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
    const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi32(x, needle)));
    if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(mask)) / 4;
  }
#endif
  while (i < n && p[i] != c) ++i;
  return i;
}

inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

// First occurrence of needle in hay starting at or after from (as str.find).
inline std::size_t Find(TextView hay, TextView needle, std::size_t from = 0) {
  const std::size_t n = hay.size(), m = needle.size();
  if (from > n) return npos;
  if (m == 0) return from;
  if (m > n - from) return npos;
  const std::size_t last = n - m;  // last possible start
  const char32_t first = needle[0];
  for (std::size_t i = from; i <= last;) {
    i = FindSymbol(hay.data(), last + 1, i, first);
    if (i > last) break;
    if (MatchForward(hay.data() + i + 1, needle.data() + 1, m - 1) == m - 1) return i;
    ++i;
  }
  return npos;
}

// Last occurrence of needle in hay that starts at or after from (as str.rfind(needle, from)).
inline std::size_t RFind(TextView hay, TextView needle, std::size_t from = 0) {
  const std::size_t n = hay.size(), m = needle.size();
  if (from > n) return npos;
  if (m == 0) return n;
  if (m > n - from) return npos;
  const char32_t first = needle[0];
  for (std::size_t i = n - m + 1; i-- > from;) {
    if (hay[i] == first && MatchForward(hay.data() + i + 1, needle.data() + 1, m - 1) == m - 1) return i;
  }
  return npos;
}

// A text that is head followed by tail, read in place.
struct Spliced {
  TextView head;
  TextView tail;

  std::size_t size() const { return head.size() + tail.size(); }
  char32_t operator[](std::size_t i) const { return i < head.size() ? head[i] : tail[i - head.size()]; }

  // Appends the symbols [pos, pos + count) to out, cut to the text's end.
  void AppendTo(Text& out, std::size_t pos, std::size_t count) const {
    const std::size_t n = size();
    if (pos >= n) return;
    if (count > n - pos) count = n - pos;
    const std::size_t h = head.size();
    if (pos < h) {
      const std::size_t k = count < h - pos ? count : h - pos;
      out.append(head.data() + pos, k);
      pos += k, count -= k;
    }
    if (count > 0) out.append(tail.data() + (pos - h), count);
  }
  // The symbols [from, to) as a slice does it: both ends cut to the text.
  Text Slice(std::size_t from, std::size_t to) const {
    Text out;
    if (to > from) AppendTo(out, from, to - from);
    return out;
  }
  // Whether the symbols at pos are exactly s.
  bool Equals(std::size_t pos, TextView s) const {
    if (pos > size() || s.size() > size() - pos) return false;
    const std::size_t h = head.size();
    std::size_t k = 0;
    if (pos < h) {
      k = s.size() < h - pos ? s.size() : h - pos;
      if (MatchForward(head.data() + pos, s.data(), k) != k) return false;
    }
    const std::size_t rest = s.size() - k;
    return rest == 0 || MatchForward(tail.data() + (pos + k - h), s.data() + k, rest) == rest;
  }

  std::size_t Find(TextView pattern, std::size_t from = 0) const {
    const std::size_t n = size(), m = pattern.size(), h = head.size();
    if (from > n) return npos;
    if (m == 0) return from;
    if (from < h) {
      const std::size_t r = detail::Find(head, pattern, from);
      if (r != npos) return r;
    }
    // Occurrences that begin in head and end in tail.
    for (std::size_t s = std::max(from, h >= m ? h - m + 1 : 0); s < h; ++s)
      if (Equals(s, pattern)) return s;
    const std::size_t r = detail::Find(tail, pattern, from > h ? from - h : 0);
    return r == npos ? npos : h + r;
  }

  std::size_t RFind(TextView pattern, std::size_t from = 0) const {
    const std::size_t n = size(), m = pattern.size(), h = head.size();
    if (from > n) return npos;
    if (m == 0) return n;
    const std::size_t r = detail::RFind(tail, pattern, from > h ? from - h : 0);
    if (r != npos) return h + r;
    const std::size_t low = std::max(from, h >= m ? h - m + 1 : 0);
    for (std::size_t s = h; s-- > low;)
      if (Equals(s, pattern)) return s;
    return from < h ? detail::RFind(head, pattern, from) : npos;
  }
};

}  // namespace dmp::detail
