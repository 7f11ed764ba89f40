/*
 * Walks a relative path below a root one element at a time with lstat, and reports the first
 * element that is a symbolic link; RequireNoLinkBelow ends the run when one is found.
 */
#include "utils/nolink.h"

#include <sys/stat.h>

#include <vector>

#include "utils/messages.h"
#include "utils/paths.h"

namespace utils {

std::optional<std::string> FirstLinkBelow(const std::string& root, const std::string& rel, bool includeLast) {
  const std::string base = CleanPath(root);
  const auto full = TryJoinPath(base, {rel});
  // A rel that leaves root, or that names root itself, yields nothing.
  if (!full || *full == base) return std::nullopt;
  // rest is the joined path with the root and its separator cut off: root /srv and rel a/b give
  // a/b.
  std::string rest = base == "/" ? full->substr(1) : base == "." ? *full : full->substr(base.size() + 1);

  std::vector<std::string> parts;
  for (size_t i = 0; i <= rest.size();) {
    size_t j = rest.find('/', i);
    if (j == std::string::npos) j = rest.size();
    if (j > i) parts.push_back(rest.substr(i, j - i));
    i = j + 1;
  }
  std::string walked = base;
  const size_t count = includeLast ? parts.size() : (parts.empty() ? 0 : parts.size() - 1);
  for (size_t k = 0; k < count; ++k) {
    walked = walked == "/" ? "/" + parts[k] : walked + "/" + parts[k];
    struct stat st;
    if (::lstat(walked.c_str(), &st) != 0) return std::nullopt;
    if (S_ISLNK(st.st_mode)) return walked;
  }
  return std::nullopt;
}

void RequireNoLinkBelow(const std::string& root, const std::string& rel, bool includeLast) {
  if (auto link = FirstLinkBelow(root, rel, includeLast))
    HandleErrorAndExit(Format("illegal path '%v': it leads through a symbolic link", *link));
}

}  // namespace utils
