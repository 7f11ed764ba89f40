#pragma once
// Message formatting with the verbs the tool's texts use: %v and %s (the value's
// text form), %d (decimal), %x (lower-case hexadecimal), %.1f (one decimal).
// Arguments are converted once to text; %% stands for a single percent sign.
#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace utils {

struct FormatArg {
  std::string text;       // default text form
  bool isNumber = false;  // numbers also honour %x and %.1f
  double number = 0;
  long long integer = 0;
  bool isInteger = false;

  FormatArg(const std::string& s) : text(s) {}
  FormatArg(std::string_view s) : text(s) {}
  FormatArg(const char* s) : text(s ? s : "") {}
  FormatArg(char c) : text(1, c) {}
  FormatArg(bool b) : text(b ? "true" : "false") {}
  template <class T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool> && !std::is_same_v<T, char>, int> = 0>
  FormatArg(T v) : text(std::to_string(v)), isNumber(true), number(double(v)), integer((long long)v), isInteger(true) {}
  template <class T, std::enable_if_t<std::is_floating_point_v<T>, int> = 0>
  FormatArg(T v) : isNumber(true), number(double(v)) {
    std::ostringstream os;
    os << v;
    text = os.str();
  }
};

std::string FormatArgs(std::string_view format, const std::vector<FormatArg>& args);

template <class... Args>
std::string Format(std::string_view format, const Args&... args) {
  return FormatArgs(format, std::vector<FormatArg>{FormatArg(args)...});
}

}  // namespace utils
