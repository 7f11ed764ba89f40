#pragma once
// The syntax check of an account's e-mail address.
#include <string>

#include "utils/messages.h"

namespace utils {

// The address must match emailRegexp as a whole (the HTML standard's pattern
// for a valid e-mail address); otherwise the error "Invalid email format".
Error ValidateEmailAddress(const std::string& email);

}  // namespace utils
