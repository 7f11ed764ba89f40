#include "mime/sniff.h"

#include <array>
#include <cstdint>

namespace mime {
namespace {

using namespace std::string_view_literals;

// How a row of the table is matched against the data.
enum class Rule {
  Html,     // case-insensitive tag after leading whitespace, then a tag-terminating byte
  Pattern,  // (data & mask) == pattern at the start; an empty mask means all bits count
  Mp4,      // an "ftyp" box naming an "mp4" brand
  Text,     // no binary data byte: the catch-all, kept last
};

struct Signature {
  Rule rule;
  std::string_view pattern;
  std::string_view mask;
  bool skipWhitespace;
  std::string_view type;
};

constexpr std::string_view htmlType = "text/html; charset=utf-8";
constexpr std::string_view textType = "text/plain; charset=utf-8";
constexpr std::string_view unknownType = "application/octet-stream";

constexpr Signature html(std::string_view tag) { return {Rule::Html, tag, {}, true, htmlType}; }
constexpr Signature exact(std::string_view pattern, std::string_view type) {
  return {Rule::Pattern, pattern, {}, false, type};
}
constexpr Signature masked(std::string_view pattern, std::string_view mask, std::string_view type) {
  return {Rule::Pattern, pattern, mask, false, type};
}

// Embedded-OpenType fonts carry "LP" after 34 bytes that do not matter.
constexpr std::string_view eotPattern =
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0LP"sv;
constexpr std::string_view eotMask =
    "\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\xFF\xFF"sv;

static_assert(eotPattern.size() == 36 && eotMask.size() == 36);

// First match wins, so the order is part of the rules. Hex escapes are split
// from following letters ("\x00" "AIFF") so that they are not read as digits.
constexpr std::array signatures{
    html("<!DOCTYPE HTML"sv), html("<HTML"sv), html("<HEAD"sv), html("<SCRIPT"sv), html("<IFRAME"sv),
    html("<H1"sv), html("<DIV"sv), html("<FONT"sv), html("<TABLE"sv), html("<A"sv), html("<STYLE"sv),
    html("<TITLE"sv), html("<B"sv), html("<BODY"sv), html("<BR"sv), html("<P"sv), html("<!--"sv),
    Signature{Rule::Pattern, "<?xml"sv, {}, true, "text/xml; charset=utf-8"sv},
    exact("%PDF-"sv, "application/pdf"sv),
    exact("%!PS-Adobe-"sv, "application/postscript"sv),

    // Byte order marks; the two bytes after a UTF-16 mark must be present but may hold anything.
    masked("\xFE\xFF\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain; charset=utf-16be"sv),
    masked("\xFF\xFE\x00\x00"sv, "\xFF\xFF\x00\x00"sv, "text/plain; charset=utf-16le"sv),
    masked("\xEF\xBB\xBF\x00"sv, "\xFF\xFF\xFF\x00"sv, textType),

    // Images.
    exact("\x00\x00\x01\x00"sv, "image/x-icon"sv),
    exact("\x00\x00\x02\x00"sv, "image/x-icon"sv),
    exact("BM"sv, "image/bmp"sv),
    exact("GIF87a"sv, "image/gif"sv),
    exact("GIF89a"sv, "image/gif"sv),
    masked("RIFF\x00\x00\x00\x00WEBPVP"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF\xFF\xFF"sv, "image/webp"sv),
    exact("\x89PNG\x0D\x0A\x1A\x0A"sv, "image/png"sv),
    exact("\xFF\xD8\xFF"sv, "image/jpeg"sv),

    // Audio and video, in the standard's order.
    masked("FORM\x00\x00\x00\x00" "AIFF"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/aiff"sv),
    exact("ID3"sv, "audio/mpeg"sv),
    exact("OggS\x00"sv, "application/ogg"sv),
    exact("MThd\x00\x00\x00\x06"sv, "audio/midi"sv),
    masked("RIFF\x00\x00\x00\x00" "AVI "sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "video/avi"sv),
    masked("RIFF\x00\x00\x00\x00WAVE"sv, "\xFF\xFF\xFF\xFF\x00\x00\x00\x00\xFF\xFF\xFF\xFF"sv, "audio/wave"sv),
    Signature{Rule::Mp4, {}, {}, false, "video/mp4"sv},
    exact("\x1A\x45\xDF\xA3"sv, "video/webm"sv),

    // Fonts.
    masked(eotPattern, eotMask, "application/vnd.ms-fontobject"sv),
    exact("\x00\x01\x00\x00"sv, "font/ttf"sv),
    exact("OTTO"sv, "font/otf"sv),
    exact("ttcf"sv, "font/collection"sv),
    exact("wOFF"sv, "font/woff"sv),
    exact("wOF2"sv, "font/woff2"sv),

    // Archives. RAR follows RAR Labs' own signatures (v1.5 to v4, and v5).
    exact("\x1F\x8B\x08"sv, "application/x-gzip"sv),
    exact("PK\x03\x04"sv, "application/zip"sv),
    exact("Rar!\x1A\x07\x00"sv, "application/x-rar-compressed"sv),
    exact("Rar!\x1A\x07\x01\x00"sv, "application/x-rar-compressed"sv),
    exact("\x00" "asm"sv, "application/wasm"sv),

    Signature{Rule::Text, {}, {}, false, textType},
};

constexpr bool masksFitPatterns() {
  for (const Signature& sig : signatures)
    if (!sig.mask.empty() && sig.mask.size() != sig.pattern.size()) return false;
  return true;
}
static_assert(masksFitPatterns());

// Whitespace bytes of the standard: TAB, LF, FF, CR, SPACE.
bool isWhitespace(unsigned char b) { return b == '\t' || b == '\n' || b == '\x0C' || b == '\r' || b == ' '; }

// Bytes that may end an HTML tag name.
bool isTagTerminating(unsigned char b) { return b == ' ' || b == '>'; }

// Control bytes that never occur in text; CR, LF, TAB, FF and ESC do.
bool isBinaryData(unsigned char b) {
  return b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
}

bool matchesHtml(std::string_view data, std::string_view tag) {
  if (data.size() < tag.size() + 1) return false;
  for (std::size_t i = 0; i < tag.size(); ++i) {
    auto want = static_cast<unsigned char>(tag[i]);
    auto got = static_cast<unsigned char>(data[i]);
    if (want >= 'A' && want <= 'Z') got &= 0xDF;  // upper-case letters match either case
    if (got != want) return false;
  }
  return isTagTerminating(static_cast<unsigned char>(data[tag.size()]));
}

bool matchesPattern(std::string_view data, std::string_view pattern, std::string_view mask) {
  if (data.size() < pattern.size()) return false;
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    auto b = static_cast<unsigned char>(data[i]);
    if (!mask.empty()) b &= static_cast<unsigned char>(mask[i]);
    if (b != static_cast<unsigned char>(pattern[i])) return false;
  }
  return true;
}

// An ISO base media file whose leading "ftyp" box lists "mp4" as its major
// brand or among its compatible brands (the major brand's version is skipped).
bool matchesMp4(std::string_view data) {
  if (data.size() < 12) return false;
  std::uint32_t boxSize = 0;
  for (int i = 0; i < 4; ++i) boxSize = (boxSize << 8) | static_cast<unsigned char>(data[i]);
  if (data.size() < boxSize || boxSize % 4 != 0) return false;
  if (data.substr(4, 4) != "ftyp") return false;
  for (std::size_t at = 8; at < boxSize; at += 4) {
    if (at == 12) continue;
    if (data.substr(at, 3) == "mp4") return true;
  }
  return false;
}

bool matchesText(std::string_view data) {
  for (char c : data)
    if (isBinaryData(static_cast<unsigned char>(c))) return false;
  return true;
}

}  // namespace

std::string DetectContentType(std::string_view data) {
  data = data.substr(0, SniffLength);
  std::size_t firstNonWhitespace = 0;
  while (firstNonWhitespace < data.size() && isWhitespace(static_cast<unsigned char>(data[firstNonWhitespace])))
    ++firstNonWhitespace;
  const std::string_view trimmed = data.substr(firstNonWhitespace);

  for (const Signature& sig : signatures) {
    const std::string_view subject = sig.skipWhitespace ? trimmed : data;
    bool matched = false;
    switch (sig.rule) {
      case Rule::Html: matched = matchesHtml(subject, sig.pattern); break;
      case Rule::Pattern: matched = matchesPattern(subject, sig.pattern, sig.mask); break;
      case Rule::Mp4: matched = matchesMp4(subject); break;
      case Rule::Text: matched = matchesText(trimmed); break;
    }
    if (matched) return std::string(sig.type);
  }
  return std::string(unknownType);
}

}  // namespace mime
