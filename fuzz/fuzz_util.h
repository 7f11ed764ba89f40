#pragma once
// Shared pieces of the fuzz targets.
//
// The tool ends a run by throwing utils::Exit after printing its message; for
// a fuzz target that is an expected outcome of hostile input, so each target
// catches it (and the documented exceptions of the function under test) and
// lets everything else, a crash or a sanitizer report, reach libFuzzer.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include <unistd.h>

namespace fuzz {

inline std::string_view Bytes(const uint8_t* data, size_t size) {
  return std::string_view(reinterpret_cast<const char*>(data), size);
}

// A property of the function under test does not hold: report and abort, so
// that libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what) {
  std::fprintf(stderr, "fuzz property violated: %s\n", what);
  std::abort();
}

// Sends the tool's own messages (standard output and error) to /dev/null, so
// that the fuzzer's status lines stay readable. Once per process.
inline void QuietToolOutput() {
  static const bool done = [] {
    std::FILE* out = std::freopen("/dev/null", "w", stdout);
    (void)out;
    return true;
  }();
  (void)done;
}

}  // namespace fuzz
