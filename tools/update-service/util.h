// Small helpers shared by the stand-in update service: hashing, URL segments, files and time.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace service {

// MD5 of a file in lower-case hexadecimal, or an empty text when the file cannot be read.
// Results are remembered by path, size and modification time, so a large distribution is
// hashed once however often its record is asked for.
std::string FileMD5(const std::filesystem::path& path);

// Percent-encodes one URL path segment (everything but the unreserved characters).
std::string EncodeSegment(std::string_view segment);

// Splits a text at every separator, keeping empty parts ("a//b" gives "a", "", "b").
std::vector<std::string> SplitKeepEmpty(std::string_view text, char separator);

// Reads a whole small file (catalog texts, licence, PDF); throws std::runtime_error on failure.
std::string ReadWholeFile(const std::filesystem::path& path);

// Milliseconds since the Unix epoch.
int64_t NowMillis();

// Random bytes as lower-case hexadecimal (token identifiers, fallback signing key).
std::string RandomHex(size_t bytes);

}  // namespace service
