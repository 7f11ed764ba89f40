/*
 * Measures directory trees and volume space, and ends the run through HandleErrorAndExit on any
 * failure. DirSize stats the path, and for a directory walks it with addSizes, which descends
 * through descriptors relative to each open directory, never follows links and stops at the first
 * error. GetAvailableSpace asks statvfs for the volume.
 */
#include "file/disk.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "utils/fileops.h"
#include "utils/messages.h"

namespace file {

namespace {

// Adds the sizes below the open directory dirFd (path for messages); the
// descriptor is consumed.
utils::Error addSizes(int dirFd, const std::string& path, int64_t& total) {
  // fdopendir takes ownership of dirFd only on success, so the failure path closes it by hand.
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    int err = errno;
    ::close(dirFd);
    return utils::OsError("open", path, err);
  }
  utils::Error result;
  while (!result) {
    // errno is cleared because readdir returns null both at the end and on error, and only errno
    // tells them apart.
    errno = 0;
    struct dirent* ent = ::readdir(dir);
    if (!ent) {
      if (errno != 0) result = utils::OsError("readdirent", path, errno);
      break;
    }
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    const std::string child = path + "/" + ent->d_name;
    struct stat st;
    if (::fstatat(::dirfd(dir), ent->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
      result = utils::OsError("lstat", child, errno);
      break;
    }
    if (!S_ISDIR(st.st_mode)) {
      total += int64_t(st.st_size);
      continue;
    }
    int childFd = ::openat(::dirfd(dir), ent->d_name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (childFd < 0) {
      result = utils::OsError("open", child, errno);
      break;
    }
    // The child descriptor passes to the recursive call, which closes it; an error there ends this
    // loop as well.
    result = addSizes(childFd, child, total);
  }
  ::closedir(dir);
  return result;
}

}  // namespace

int64_t DirSize(const std::string& path) {
  const std::string message = utils::Format("unable to get size of directory %v", path);
  struct stat st;
  // The top path is stat'ed, following links, so a path that is a non-directory returns its own
  // size.
  if (::stat(path.c_str(), &st) != 0) utils::HandleErrorAndExit(message, utils::OsError("lstat", path, errno));
  if (!S_ISDIR(st.st_mode)) return int64_t(st.st_size);
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) utils::HandleErrorAndExit(message, utils::OsError("open", path, errno));
  int64_t total = 0;
  if (auto err = addSizes(fd, path, total)) utils::HandleErrorAndExit(message, err);
  return total;
}

int64_t GetAvailableSpace(const std::string& path) {
  struct statvfs vfs;
  if (::statvfs(path.c_str(), &vfs) != 0)
    utils::HandleErrorAndExit(utils::Format("unable to calculate free space for '%v'", path),
                              utils::OsError("statvfs", path, errno));
  // Available blocks times the fragment size, for example 1000 blocks of 4096 bytes give 4096000.
  return int64_t(vfs.f_bavail) * int64_t(vfs.f_frsize);
}

}  // namespace file
