#include "utils/email.h"

#include <regex>

namespace utils {

namespace {

const std::regex& emailRegexp() {
  static const std::regex re(
      R"(^[a-zA-Z0-9.!#$%&'*+/=?^_`{|}~-]+@[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?(?:\.[a-zA-Z0-9](?:[a-zA-Z0-9-]{0,61}[a-zA-Z0-9])?)*$)",
      std::regex::ECMAScript | std::regex::optimize);
  return re;
}

// The standard library's matcher recurses once per character and would
// overflow the stack on a text of some ten thousand characters; no address is
// anywhere near this long (mail limits it to 254).
constexpr size_t maxEmailLength = 4096;

// Compiled when the program starts, as the pattern is needed on every login.
[[maybe_unused]] const std::regex& compiledAtStart = emailRegexp();

}  // namespace

Error ValidateEmailAddress(const std::string& email) {
  if (email.size() > maxEmailLength || !std::regex_match(email, emailRegexp()))
    return std::string("Invalid email format");
  return std::nullopt;
}

}  // namespace utils
