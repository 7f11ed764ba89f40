/*
 * Parses a header value made of a type and semicolon-separated parameters into a MediaType.
 * ParseMediaType scans the text with Scanner into a raw map from name to value, and rejects any
 * syntax fault. It then resolves the names: plain names are copied, and a name ending in a single
 * star is decoded as an extended value. A name*0 or name*0* section starts joinContinuations,
 * which reads the later sections from the raw map. Decoded extended values are written last, over
 * plain values of the same base name.
 */
#include "utils/mediatype.h"

#include <cctype>
#include <cstdint>
#include <optional>
#include <string>

namespace utils {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Accepts printable ASCII other than space and the separators listed below; bytes 0x7f and up
// never count.
bool isTokenChar(char c) {
  unsigned char u = static_cast<unsigned char>(c);
  if (u <= 0x20 || u >= 0x7f) return false;
  static const std::string_view special = "()<>@,;:\\\"/[]?=";
  return special.find(c) == std::string_view::npos;
}

std::string lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A cursor over the header text.
struct Scanner {
  std::string_view text;
  // Index of the next unread character; peek may only be called while done is false.
  size_t pos = 0;

  bool done() const { return pos >= text.size(); }
  char peek() const { return text[pos]; }
  void skipSpace() {
    while (!done() && isSpace(peek())) ++pos;
  }
  // May return an empty view, which callers treat as a missing token.
  std::string_view token() {
    size_t start = pos;
    while (!done() && isTokenChar(peek())) ++pos;
    return text.substr(start, pos - start);
  }
  // A quoted string starting at the opening quote; nothing when unterminated
  // or holding a control character.
  std::optional<std::string> quoted() {
    std::string value;
    ++pos;  // opening quote
    // A backslash takes the next character literally, so "a\"b" yields a"b; a backslash as the
    // last character counts as unterminated.
    while (!done()) {
      char c = text[pos++];
      if (c == '"') return value;
      if (c == '\\') {
        if (done()) return std::nullopt;
        c = text[pos++];
      }
      unsigned char u = static_cast<unsigned char>(c);
      // Tab is the only control character allowed inside the quotes.
      if ((u < 0x20 && c != '\t') || u == 0x7f) return std::nullopt;
      value.push_back(c);
    }
    return std::nullopt;
  }
};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %41 becomes A; a percent sign followed by fewer than two characters, or by non-hex digits, makes
// the whole value undecodable.
std::optional<std::string> percentDecode(std::string_view s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '%') {
      out.push_back(s[i]);
      continue;
    }
    if (i + 2 >= s.size()) return std::nullopt;
    int hi = hexValue(s[i + 1]), lo = hexValue(s[i + 2]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out.push_back(char(hi * 16 + lo));
    i += 2;
  }
  return out;
}

// The lead byte gives the sequence length and its payload bits, and each continuation byte adds
// six more bits; for C3 A9 the code point is 0x3<<6 | 0x29 = 0xE9.
bool isValidUtf8(std::string_view s) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    size_t len;
    uint32_t cp;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xe0) == 0xc0) {
      len = 2;
      cp = c & 0x1f;
    } else if ((c & 0xf0) == 0xe0) {
      len = 3;
      cp = c & 0x0f;
    } else if ((c & 0xf8) == 0xf0) {
      len = 4;
      cp = c & 0x07;
    } else {
      // Continuation bytes 0x80-0xBF and bytes from 0xF8 up cannot start a sequence.
      return false;
    }
    if (i + len > s.size()) return false;
    for (size_t k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s[i + k]);
      if ((cc & 0xc0) != 0x80) return false;
      cp = (cp << 6) | (cc & 0x3f);
    }
    // Overlong forms, surrogates and values beyond Unicode are not UTF-8.
    if ((len == 2 && cp < 0x80) || (len == 3 && cp < 0x800) || (len == 4 && cp < 0x10000) || cp > 0x10ffff ||
        (cp >= 0xd800 && cp <= 0xdfff))
      return false;
    i += len;
  }
  return true;
}

// Bytes of the named charset as UTF-8; nothing for a charset not supported
// or bytes not valid in it.
std::optional<std::string> toUtf8(const std::string& charset, const std::string& bytes) {
  if (charset == "utf-8") {
    if (!isValidUtf8(bytes)) return std::nullopt;
    return bytes;
  }
  if (charset == "us-ascii") {
    for (char c : bytes)
      if (static_cast<unsigned char>(c) >= 0x80) return std::nullopt;
    return bytes;
  }
  if (charset == "iso-8859-1") {
    std::string out;
    for (char c : bytes) {
      unsigned char u = static_cast<unsigned char>(c);
      if (u < 0x80) {
        out.push_back(c);
      } else {
        // Each Latin-1 byte equals its code point, so bytes from 0x80 up become two bytes: 0xE9
        // gives C3 A9.
        out.push_back(char(0xc0 | (u >> 6)));
        out.push_back(char(0x80 | (u & 0x3f)));
      }
    }
    return out;
  }
  // The charset must already be in lower case; splitExtValue lowers it.
  return std::nullopt;
}

// charset'language'percent-encoded -> the charset (lower case) and the raw
// decoded bytes.
bool splitExtValue(std::string_view v, std::string& charset, std::string& bytes) {
  // The language part between the two quotes is skipped; iso-8859-1'en'%E9 gives the charset
  // iso-8859-1 and the single byte 0xE9.
  size_t first = v.find('\'');
  if (first == std::string_view::npos) return false;
  size_t second = v.find('\'', first + 1);
  if (second == std::string_view::npos) return false;
  charset = lower(v.substr(0, first));
  auto decoded = percentDecode(v.substr(second + 1));
  if (!decoded) return false;
  bytes = std::move(*decoded);
  return true;
}

std::optional<std::string> decodeExtValue(std::string_view v) {
  std::string charset, bytes;
  if (!splitExtValue(v, charset, bytes)) return std::nullopt;
  return toUtf8(charset, bytes);
}

// A continuation section number: "0", or digits without a leading zero.
bool isSectionNumber(std::string_view s) {
  // "0" and "12" pass, while "01" and "" fail; numbers longer than nine digits are also refused.
  if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return s.size() <= 9;
}

// Joins base*0, base*1*, ... in order; nothing when a piece does not decode.
std::optional<std::string> joinContinuations(const std::string& base, const std::map<std::string, std::string>& raw) {
  std::string charset;
  std::string bytes;
  bool extended = false;
  // The loop stops at the first missing number, so with name*0 and name*2 only section 0 is
  // joined.
  for (int n = 0;; ++n) {
    const std::string plainKey = base + "*" + std::to_string(n);
    auto ext = raw.find(plainKey + "*");
    auto plain = raw.find(plainKey);
    if (ext == raw.end() && plain == raw.end()) break;
    if (ext != raw.end()) {
      // Only section 0 carries the charset. Later extended sections are percent-decoded bytes in
      // that charset. When section 0 is plain, extended stays false, and the joined bytes are
      // returned without charset conversion.
      if (n == 0) {
        std::string piece;
        if (!splitExtValue(ext->second, charset, piece)) return std::nullopt;
        bytes += piece;
        extended = true;
      } else {
        auto piece = percentDecode(ext->second);
        if (!piece) return std::nullopt;
        bytes += *piece;
      }
    } else {
      // A plain section is appended exactly as given.
      bytes += plain->second;
    }
  }
  if (!extended) return bytes;
  return toUtf8(charset, bytes);
}

}  // namespace

Error ParseMediaType(std::string_view header, MediaType& out) {
  // The output is reset first, so an early error return leaves an empty type and no parameters.
  out = MediaType{};
  Scanner s{header};

  // The type: a token, or token "/" token.
  s.skipSpace();
  std::string_view major = s.token();
  if (major.empty()) return std::string("mime: no media type");
  std::string type(major);
  if (!s.done() && s.peek() == '/') {
    ++s.pos;
    std::string_view minor = s.token();
    if (minor.empty()) return std::string("mime: expected token after slash");
    type += "/";
    type += minor;
  }
  s.skipSpace();
  // "text/html x" fails here, because only a semicolon may follow the type.
  if (!s.done() && s.peek() != ';') return std::string("mime: unexpected content after media type");

  std::map<std::string, std::string> raw;
  while (!s.done()) {
    // The loop is entered only at a semicolon, and each pass steps over it.
    ++s.pos;  // the ";"
    s.skipSpace();
    if (s.done()) break;  // a trailing semicolon
    // For "a=b;;" the second semicolon lands here, and the rest of the text must then be only
    // semicolons and space.
    if (s.peek() == ';') {
      // Only semicolons (and space) may follow the last parameter.
      std::string_view rest = s.text.substr(s.pos);
      for (char c : rest)
        if (c != ';' && !isSpace(c)) return std::string("mime: invalid media parameter");
      break;
    }
    std::string_view name = s.token();
    if (name.empty()) return std::string("mime: invalid media parameter");
    s.skipSpace();
    if (s.done() || s.peek() != '=') return std::string("mime: invalid media parameter");
    ++s.pos;
    s.skipSpace();
    std::string value;
    if (!s.done() && s.peek() == '"') {
      auto q = s.quoted();
      if (!q) return std::string("mime: invalid quoted string");
      value = std::move(*q);
    } else {
      std::string_view t = s.token();
      if (t.empty()) return std::string("mime: invalid media parameter");
      value = std::string(t);
    }
    s.skipSpace();
    if (!s.done() && s.peek() != ';') return std::string("mime: invalid media parameter");
    std::string key = lower(name);
    // Names are lowered before this check, so Name=a; NAME=b counts as a duplicate.
    if (raw.count(key)) return std::string("mime: duplicate parameter name");
    raw.emplace(std::move(key), std::move(value));
  }

  std::map<std::string, std::string> params;
  std::map<std::string, std::string> extended;  // base name -> decoded value
  for (const auto& [key, value] : raw) {
    size_t star = key.find('*');
    if (star == std::string::npos) {
      params[key] = value;
      continue;
    }
    const std::string base = key.substr(0, star);
    // A name that starts with a star has no base and is dropped.
    if (base.empty()) continue;
    // A base* value that does not decode is dropped without an error, which leaves any plain value
    // in place.
    if (star == key.size() - 1) {
      // base*: one extended value, preferred over everything else.
      if (auto v = decodeExtValue(value)) extended[base] = *v;
      continue;
    }
    std::string_view section = std::string_view(key).substr(star + 1);
    // Both name*0 and name*0* reduce to section "0".
    if (!section.empty() && section.back() == '*') section.remove_suffix(1);
    if (!isSectionNumber(section) || section != "0") continue;  // later sections are read from the first
    // A base* parameter outranks continuations, whether or not it decoded.
    if (extended.count(base) || raw.count(base + "*")) continue;
    if (auto v = joinContinuations(base, raw)) extended[base] = *v;
  }
  // These values are applied after the loop, so a decoded value replaces the plain one whatever
  // the iteration order.
  for (auto& [base, value] : extended) params[base] = std::move(value);

  out.type = lower(type);
  out.params = std::move(params);
  return std::nullopt;
}

}  // namespace utils
