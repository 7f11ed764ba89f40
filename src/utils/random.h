#pragma once
#include <cstddef>

namespace utils {
// Cryptographically strong random bytes; ends the run if none can be had.
void RandomBytes(unsigned char* out, size_t n);
}  // namespace utils
