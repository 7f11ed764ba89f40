#pragma once
// Content sniffing for bytes that arrive without a declared type, by the
// WHATWG MIME Sniffing Standard's rules for identifying an unknown MIME type
// (the resource has no supplied type, so every pattern family is tried:
// HTML and XML, PDF and PostScript, byte order marks, images, audio and video,
// fonts, archives), ending in the binary-data-byte test that tells
// "text/plain; charset=utf-8" from "application/octet-stream".
#include <cstddef>
#include <string>
#include <string_view>

namespace mime {

// Only this many leading bytes are ever examined.
inline constexpr std::size_t SniffLength = 512;

// The sniffed type of data, for example "text/html; charset=utf-8",
// "text/xml; charset=utf-8", "text/plain; charset=utf-8", "application/pdf",
// "image/png", "application/zip" or "application/octet-stream". Always a valid
// type; empty data is "text/plain; charset=utf-8".
std::string DetectContentType(std::string_view data);

}  // namespace mime
