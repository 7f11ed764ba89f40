/*
 * Lexical path helpers that never touch the file system. CleanPath normalises the text.
 * TryJoinPath and JoinPath build on it, and use IsWithin to refuse a joined path that leaves its
 * root.
 */
#include "utils/paths.h"

#include "utils/messages.h"

namespace utils {

std::string CleanPath(std::string_view path) {
  if (path.empty()) return ".";
  const bool absolute = path.front() == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < path.size()) {
    size_t j = path.find('/', i);
    if (j == std::string_view::npos) j = path.size();
    std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      // A relative path keeps leading .. elements that it cannot cancel ("../a/.." gives ".."),
      // while an absolute path drops them at the root.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
      } else if (!absolute) {
        parts.push_back(part);
      }
      continue;
    }
    parts.push_back(part);
  }
  std::string out = absolute ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string BaseName(std::string_view path) {
  while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
  if (path.empty()) return ".";
  size_t slash = path.rfind('/');
  // A lone "/" stays "/".
  if (slash == std::string_view::npos || path.size() == 1) return std::string(path);
  return std::string(path.substr(slash + 1));
}

std::string DirName(std::string_view path) {
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return ".";
  // Keeping the slash lets "/a" give "/" instead of an empty string.
  return CleanPath(path.substr(0, slash + 1));
}

bool IsWithin(std::string_view root, std::string_view path) {
  std::string r = CleanPath(root);
  std::string p = CleanPath(path);
  // With root ".", every relative path that does not climb out with .. counts as inside.
  if (r == "." ) return p != ".." && p.rfind("../", 0) != 0 && p.front() != '/';
  if (p == r) return true;
  if (r == "/") return p.front() == '/';
  // The separator check keeps /ab from counting as inside /a.
  return p.size() > r.size() && p.compare(0, r.size(), r) == 0 && p[r.size()] == '/';
}

std::optional<std::string> TryJoinPath(std::string_view root, const std::vector<std::string_view>& elems) {
  std::string joined(root);
  for (auto e : elems) {
    if (e.empty()) continue;
    if (!joined.empty() && joined.back() != '/') joined += '/';
    joined += e;
  }
  std::string cleaned = CleanPath(joined);
  // IsWithin cleans root too, so root "a/" and a joined "a/b" compare as a and a/b.
  if (!IsWithin(root, cleaned)) return std::nullopt;
  return cleaned;
}

std::string JoinPath(std::string_view root, const std::vector<std::string_view>& elems) {
  if (auto p = TryJoinPath(root, elems)) return *p;
  std::string rest;
  for (auto e : elems) {
    if (e.empty()) continue;
    if (!rest.empty()) rest += '/';
    rest += e;
  }
  // The message lists the elements as given, joined by "/" and not cleaned.
  HandleErrorAndExit(Format("illegal path '%v': it leads outside '%v'", rest, CleanPath(root)));
}

}  // namespace utils
