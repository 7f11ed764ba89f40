/*
 * Converts patches to and from their textual hunk form. patch_toText writes a header per patch
 * with coords, then one line per diff: a sign followed by its text, escaped byte by byte through
 * kSafeBytes. patch_fromText splits the input at line breaks, parses each header with the small
 * readers into 0-based starts via setRange, and gathers sign lines into that patch until the next
 * '@' line, unescaping each one back to symbols. A bad header, an unknown sign, a broken escape or
 * invalid UTF-8 raises PatchTextError.
 */
#include "dmp/patch_text.h"

#include <array>
#include <optional>

namespace dmp {

namespace {

// Bytes marked true are written as they are; every other byte is written as %XX.
constexpr std::array<bool, 256> makeSafeBytes() {
  std::array<bool, 256> safe{};
  for (int c = '0'; c <= '9'; ++c) safe[c] = true;
  for (int c = 'A'; c <= 'Z'; ++c) safe[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) safe[c] = true;
  for (const char c : std::string_view("-_.~!*'();/?:@&=+$,# ")) safe[static_cast<unsigned char>(c)] = true;
  return safe;
}
constexpr std::array<bool, 256> kSafeBytes = makeSafeBytes();

void appendByte(std::string& out, unsigned char b) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  if (kSafeBytes[b]) {
    out.push_back(static_cast<char>(b));
  } else {
    out.push_back('%');
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0xF]);
  }
}

void appendEscaped(std::string& out, TextView text, Encoding encoding) {
  for (const char32_t c : text) {
    // Symbols below 0x80 are a single byte in both encodings, so they go straight to appendByte.
    if (c < 0x80) {
      appendByte(out, static_cast<unsigned char>(c));
    } else if (encoding == Encoding::Bytes) {
      if (c > 0xFF) throw std::invalid_argument("symbol above 255 in byte text");
      appendByte(out, static_cast<unsigned char>(c));
    } else {
      // In UTF-8 mode a symbol is turned into its UTF-8 bytes and each byte is escaped on its own,
      // so a multi-byte symbol becomes several %XX groups.
      for (const char b : ToUtf8(TextView(&c, 1))) appendByte(out, static_cast<unsigned char>(b));
    }
  }
}

// "start,length" of one side of a hunk header.
std::string coords(std::int64_t start, std::int64_t length) {
  // Starts are stored 0-based. With start 5: length 0 gives "5,0" (the position before the empty
  // range), length 1 gives "6", and length 3 gives "6,3". setRange undoes each of these forms.
  if (length == 0) return std::to_string(start) + ",0";
  if (length == 1) return std::to_string(start + 1);
  return std::to_string(start + 1) + "," + std::to_string(length);
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

Text unescape(std::string_view line, Encoding encoding) {
  std::string bytes;
  bytes.reserve(line.size());
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != '%') {
      bytes.push_back(line[i]);
      continue;
    }
    // Requiring i + 2 < size guarantees that both hex digits exist, so a line ending in "%" or
    // "%4" throws instead of reading past its end.
    const int hi = i + 2 < line.size() ? hexValue(line[i + 1]) : -1;
    const int lo = hi >= 0 ? hexValue(line[i + 2]) : -1;
    if (lo < 0) throw PatchTextError("Invalid escape in patch line: " + std::string(line));
    bytes.push_back(static_cast<char>(hi * 16 + lo));
    i += 2;
  }
  // In byte mode each byte becomes one symbol; in UTF-8 mode the bytes are checked before they are
  // decoded.
  if (encoding == Encoding::Bytes) return FromBytes(bytes);
  if (!IsValidUtf8(bytes)) throw PatchTextError("Invalid UTF-8 in patch line: " + std::string(line));
  return FromUtf8(bytes);
}

// Reads digits at line[pos]; false when there are none and at least one is required.
// Numbers beyond 15 digits are refused: no text is that long.
bool readDigits(std::string_view line, std::size_t& pos, bool required, std::string_view& digits) {
  const std::size_t begin = pos;
  while (pos < line.size() && line[pos] >= '0' && line[pos] <= '9') ++pos;
  digits = line.substr(begin, pos - begin);
  // The 15-digit cap keeps toNumber well below the int64 limit, since 10^15 is far under 2^63.
  return (!required || !digits.empty()) && digits.size() <= 15;
}

bool readLiteral(std::string_view line, std::size_t& pos, std::string_view literal) {
  if (line.substr(pos, literal.size()) != literal) return false;
  pos += literal.size();
  return true;
}

std::int64_t toNumber(std::string_view digits) {
  std::int64_t v = 0;
  for (const char c : digits) v = v * 10 + (c - '0');
  return v;
}

// One side of a header: "start" means one symbol at start, "start,0" an empty
// range after start, "start,length" a range; starts are 1-based otherwise.
void setRange(std::string_view startDigits, std::string_view lengthDigits, std::int64_t& start, std::int64_t& length) {
  start = toNumber(startDigits);
  if (lengthDigits.empty()) {
    // "@@ -6 +6 @@" gives start 5 and length 1; "5,0" keeps start 5 with length 0; "6,3" gives
    // start 5 and length 3.
    start -= 1;
    length = 1;
  } else if (lengthDigits == "0") {
    length = 0;
  } else {
    start -= 1;
    length = toNumber(lengthDigits);
  }
}

// Parses "@@ -a[,[b]] +c[,[d]] @@" into patch.
bool parseHeader(std::string_view line, Patch& patch) {
  std::size_t pos = 0;
  std::string_view a, b, c, d;
  if (!readLiteral(line, pos, "@@ -") || !readDigits(line, pos, true, a)) return false;
  readLiteral(line, pos, ",");
  if (!readDigits(line, pos, false, b) || !readLiteral(line, pos, " +") || !readDigits(line, pos, true, c)) return false;
  readLiteral(line, pos, ",");
  // pos must reach the end of the line, so any characters after " @@" make the header invalid.
  if (!readDigits(line, pos, false, d) || !readLiteral(line, pos, " @@") || pos != line.size()) return false;
  setRange(a, b, patch.start1, patch.length1);
  setRange(c, d, patch.start2, patch.length2);
  return true;
}

}  // namespace

std::string patch_toText(const Patches& patches, Encoding encoding) {
  std::string out;
  for (const Patch& patch : patches) {
    out += "@@ -" + coords(patch.start1, patch.length1) + " +" + coords(patch.start2, patch.length2) + " @@\n";
    for (const Diff& d : patch.diffs) {
      out.push_back(d.operation == Operation::Insert ? '+' : d.operation == Operation::Delete ? '-' : ' ');
      appendEscaped(out, d.text, encoding);
      out.push_back('\n');
    }
  }
  return out;
}

Patches patch_fromText(std::string_view text, Encoding encoding) {
  Patches patches;
  // Empty input gives no patches; any other input must begin with a header line.
  if (text.empty()) return patches;
  std::vector<std::string_view> lines;
  for (std::size_t begin = 0;;) {
    const std::size_t end = text.find('\n', begin);
    // The last piece is kept even without a line break after it, so text ending in "\n" yields a
    // final empty line, which the loop below skips.
    lines.push_back(text.substr(begin, end == std::string_view::npos ? std::string_view::npos : end - begin));
    if (end == std::string_view::npos) break;
    begin = end + 1;
  }
  std::size_t i = 0;
  while (i < lines.size()) {
    Patch patch;
    if (!parseHeader(lines[i], patch)) throw PatchTextError("Invalid patch string: " + std::string(lines[i]));
    ++i;
    for (; i < lines.size(); ++i) {
      const std::string_view line = lines[i];
      if (line.empty()) continue;  // blank lines, as after the final line break, carry nothing
      const char sign = line[0];
      // The '@' line is left unconsumed, so the outer loop parses it as the next header and throws
      // if it is not a valid one.
      if (sign == '@') break;  // the next hunk
      Operation op;
      if (sign == '+') {
        op = Operation::Insert;
      } else if (sign == '-') {
        op = Operation::Delete;
      } else if (sign == ' ') {
        op = Operation::Equal;
      } else {
        throw PatchTextError("Invalid patch mode: '" + std::string(1, sign) + "'\n" + std::string(line.substr(1)));
      }
      // The sign is removed, and only the rest of the line is unescaped into the diff text.
      patch.diffs.push_back({op, unescape(line.substr(1), encoding)});
    }
    patches.push_back(std::move(patch));
  }
  return patches;
}

}  // namespace dmp
