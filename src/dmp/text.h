#pragma once
// The symbols the diff, match and patch functions work on. UTF-8 text is
// compared as Unicode code points, so that positions and lengths in patch text
// count characters, not bytes. Text that is not valid UTF-8 is compared byte by
// byte instead (each byte one symbol, value 0-255), which keeps every byte the
// patch does not touch exactly as it was.
#include <initializer_list>
#include <string>
#include <string_view>

namespace dmp {

using Text = std::u32string;
using TextView = std::u32string_view;

// How a byte string becomes symbols and back, and how patch text spells them.
enum class Encoding {
  Utf8,   // one symbol per code point; patch text escapes the UTF-8 bytes of a character
  Bytes,  // one symbol per byte; patch text escapes each byte above 0x7F on its own
};

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view bytes);

// Throws std::invalid_argument when bytes are not valid UTF-8.
Text FromUtf8(std::string_view bytes);
// Throws std::invalid_argument for a symbol that is no Unicode scalar value.
std::string ToUtf8(TextView text);
Text FromBytes(std::string_view bytes);
// Throws std::invalid_argument for a symbol above 255.
std::string ToBytes(TextView text);

// Utf8 when every one of the texts is valid UTF-8, otherwise Bytes: the texts of
// one merge must all be read the same way.
Encoding EncodingFor(std::initializer_list<std::string_view> texts);
Text Decode(std::string_view bytes, Encoding encoding);
std::string Encode(TextView text, Encoding encoding);

}  // namespace dmp
