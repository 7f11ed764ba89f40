#pragma once
// Internal: the character classes the boundary scoring of the semantic clean-up
// relies on, as Python's str.isalnum() and str.isspace() define them.

namespace dmp::detail {

bool IsAlnum(char32_t c);
bool IsSpace(char32_t c);

}  // namespace dmp::detail
