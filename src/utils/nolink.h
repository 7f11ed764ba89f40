#pragma once
// Guard for changes inside a tree that the tool builds or owns: a symbolic
// link inside it must never carry a deletion or a copy to a place outside it.
#include <optional>
#include <string>

namespace utils {

// The full path of the first element of rel (a path relative to root) that is
// a symbolic link, testing the elements from the top down; the last element
// only when includeLast is set. Elements that do not exist end the search:
// what is created below them is created as plain directories. Nothing when
// there is no link (root itself is never tested).
std::optional<std::string> FirstLinkBelow(const std::string& root, const std::string& rel, bool includeLast);

// Ends the run with "illegal path '<link>': it leads through a symbolic link"
// when FirstLinkBelow finds one.
void RequireNoLinkBelow(const std::string& root, const std::string& rel, bool includeLast);

}  // namespace utils
