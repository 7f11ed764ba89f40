#pragma once
// Content digests of files, streamed through a fixed buffer.
#include <string>

namespace utils {

// The MD5 of the file's content as 32 lower-case hexadecimal digits; a file
// that cannot be opened or read ends the run with
// "unable to calculate the MD5 of the specified file '<path>'".
std::string CalculateMD5(const std::string& path);

}  // namespace utils
