/*
 * Percent-encodes names one path segment at a time and joins them onto a base URL.
 */
#include "utils/urlpath.h"

#include <cctype>

namespace utils {

std::string PathSegment(std::string_view name) {
  if (name == ".") return "%2E";
  if (name == "..") return "%2E%2E";
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  for (char c : name) {
    // The unsigned value keeps isalnum in range and splits a byte into two hex digits. For
    // example, a space becomes "%20" and "/" becomes "%2F".
    unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(hex[u >> 4]);
      out.push_back(hex[u & 0x0f]);
    }
  }
  return out;
}

std::string JoinURLPath(std::string_view base, const std::vector<std::string>& segments) {
  std::string url(base);
  for (const std::string& s : segments) {
    url += '/';
    url += PathSegment(s);
  }
  return url;
}

}  // namespace utils
