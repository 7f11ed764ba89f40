#pragma once
// Internal: decoding into and encoding from buffers the caller owns, so that
// large texts are not copied once more on the way.
#include <string>
#include <string_view>

#include "dmp/text.h"

namespace dmp::detail {

// Number of symbols bytes decode to (for UTF-8, assuming it is valid).
std::size_t DecodedLength(std::string_view bytes, Encoding encoding);
// Decodes bytes into out, which holds DecodedLength symbols; throws
// std::invalid_argument for invalid UTF-8.
void DecodeInto(std::string_view bytes, Encoding encoding, char32_t* out);
// Appends the encoded text to out; throws std::invalid_argument for a symbol
// the encoding cannot hold.
void AppendEncoded(std::string& out, TextView text, Encoding encoding);

}  // namespace dmp::detail
