#pragma once
// The one path-joining helper of the tool. Paths are joined with a single
// separator and cleaned: doubled separators and "." elements go, ".." steps
// back. An element that begins with a separator is still taken relative to
// what came before it, and empty elements are skipped. A joined path whose
// cleaned form would leave its root is refused: paths supplied from outside
// (the service, an archive) must never reach beyond the directory they are for.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace utils {

// Lexical clean-up in the manner of a POSIX shell's path handling:
// "a//b/./c/../d/" -> "a/b/d", "" -> ".", "/.." -> "/".
std::string CleanPath(std::string_view path);

// The last element of a path ("a/b/c.txt" -> "c.txt"; "" -> ".").
std::string BaseName(std::string_view path);
// Everything but the last element ("a/b/c.txt" -> "a/b"; "c" -> ".").
std::string DirName(std::string_view path);

// root joined with the elements, cleaned; nothing when the result leaves root.
std::optional<std::string> TryJoinPath(std::string_view root, const std::vector<std::string_view>& elems);

// As TryJoinPath, but a path that would leave its root ends the run with
// "illegal path '<elements>': it leads outside '<root>'".
std::string JoinPath(std::string_view root, const std::vector<std::string_view>& elems);
template <class... T>
std::string JoinPath(std::string_view root, const T&... elems) {
  return JoinPath(root, std::vector<std::string_view>{std::string_view(elems)...});
}

// True when path (cleaned) is root itself or lies below it (cleaned).
bool IsWithin(std::string_view root, std::string_view path);

}  // namespace utils
