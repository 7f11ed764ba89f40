/*
 * Walks the format once, copying plain characters and replacing each known verb with the next
 * argument in order. When the arguments run out the verb becomes nothing, and extra arguments are
 * ignored. An unknown verb such as "%q" is copied as written. For example, Format("%d%%", 5) gives
 * "5%", and Format("%.1f", 3) gives "3.0".
 */
#include "utils/format.h"

#include <cstdio>

namespace utils {

std::string FormatArgs(std::string_view format, const std::vector<FormatArg>& args) {
  std::string out;
  out.reserve(format.size() + 32);
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%' || i + 1 == format.size()) {
      out += c;
      continue;
    }
    char verb = format[i + 1];
    if (verb == '%') {
      out += '%';
      ++i;
      continue;
    }
    if (format.substr(i, 4) == "%.1f") {
      if (next < args.size()) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.1f", args[next].number);
        // An argument that is not a number prints its text here.
        out += args[next].isNumber ? std::string(buf) : args[next].text;
        ++next;
      }
      i += 3;
      continue;
    }
    if (verb == 'v' || verb == 's' || verb == 'd' || verb == 'x') {
      if (next < args.size()) {
        const FormatArg& a = args[next++];
        // %x prints hexadecimal only for integers; any other argument prints its text.
        if (verb == 'x' && a.isInteger) {
          char buf[32];
          std::snprintf(buf, sizeof buf, "%llx", (unsigned long long)a.integer);
          out += buf;
        } else {
          out += a.text;
        }
      }
      ++i;
      continue;
    }
    out += c;
  }
  return out;
}

}  // namespace utils
