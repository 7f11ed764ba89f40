/*
 * Decides whether a change of path stays inside root. First the cleaned paths are compared
 * lexically. Then the nearest existing ancestor of the path's directory is resolved through every
 * link and must lie inside the resolved root. A write may not target a link itself. EnsureConfined
 * turns a refusal into the end of the run.
 */
#include "utils/confine.h"

#include <sys/stat.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "utils/fileops.h"
#include "utils/paths.h"

namespace utils {

namespace {

// The path with every link and dot element resolved, or the cause.
Error resolve(const std::string& path, std::string& resolved) {
  // realpath with nullptr allocates the result; unique_ptr frees it on every return.
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return OsError("realpath", path, errno);
  resolved = real.get();
  return std::nullopt;
}

}  // namespace

Error ConfinementError(const std::string& root, const std::string& path, Change change) {
  const std::string cleanRoot = CleanPath(root);
  const std::string cleanPath = CleanPath(path);
  // root itself is refused along with anything outside it, so no change can target the whole root.
  if (cleanPath == cleanRoot || !IsWithin(cleanRoot, cleanPath))
    return Format("it does not lie inside '%v'", cleanRoot);

  std::string realRoot;
  if (auto err = resolve(cleanRoot, realRoot)) return err;

  // Missing directories will be created below the nearest existing one, so
  // that one decides where the change really lands.
  std::string dir = DirName(cleanPath);
  struct stat st;
  // Walks up past missing parts. Example: with root /p and path /p/a/b/f where only /p/a exists,
  // lstat of /p/a/b fails with ENOENT and /p/a is resolved. Other lstat errors refuse the change.
  while (::lstat(dir.c_str(), &st) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return OsError("lstat", dir, errno);
    std::string up = DirName(dir);
    if (up == dir) break;
    dir = up;
  }
  std::string realDir;
  if (auto err = resolve(dir, realDir)) return err;
  if (!IsWithin(realRoot, realDir))
    return Format("its directory '%v' leads to '%v', outside '%v'", dir, realDir, realRoot);

  // Only writes check the last element; a deletion removes the link itself.
  if (change == Change::Write && ::lstat(cleanPath.c_str(), &st) == 0 && S_ISLNK(st.st_mode))
    return std::string("it is a symbolic link, and the tool does not write through links");
  return std::nullopt;
}

void EnsureConfined(const std::string& root, const std::string& path, Change change) {
  if (auto err = ConfinementError(root, path, change)) HandleErrorAndExit(Format("refusing to change '%v'", path), err);
}

}  // namespace utils
