/*
 * Removing, creating, reading and writing files and directories on top of POSIX calls. Removing a
 * tree goes from one directory descriptor to the next with openat, fstatat and unlinkat, so a
 * symbolic link in the tree is unlinked and never entered. Reads and writes retry on EINTR.
 * RemoveTree, OsError and MakeDirAll return the cause of a failure as text; the other operations
 * pass it to HandleErrorAndExit with their own message.
 */
#include "utils/fileops.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "utils/paths.h"

namespace utils {

namespace {

// Closes a descriptor when the scope ends.
struct FdCloser {
  // A negative value means there is nothing to close; WriteFile sets it to -1 so that it can close
  // the descriptor itself and check the result.
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

// ENOTDIR counts as missing because a path whose middle part is a plain file cannot exist.
bool isMissing(int err) { return err == ENOENT || err == ENOTDIR; }

// Removes everything inside the open directory dirFd (whose path is dirPath,
// for messages). Directories are entered by descriptor without following
// links, so a link in the tree is removed itself and its target is untouched.
Error removeContents(int dirFd, const std::string& dirPath) {
  // fdopendir takes over the descriptor it is given and closedir closes it, so the listing gets a
  // copy; dirFd stays open for fstatat, openat and unlinkat and is closed by the caller.
  int listFd = ::dup(dirFd);
  if (listFd < 0) return OsError("open", dirPath, errno);
  DIR* dir = ::fdopendir(listFd);
  if (!dir) {
    int err = errno;
    ::close(listFd);
    return OsError("open", dirPath, err);
  }
  Error result;
  while (true) {
    // readdir returns null both at the end and on failure; only a failure sets errno, so it is
    // cleared before each call.
    errno = 0;
    struct dirent* ent = ::readdir(dir);
    if (!ent) {
      if (errno != 0) result = OsError("readdirent", dirPath, errno);
      break;
    }
    const char* name = ent->d_name;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) continue;
    std::string childPath = dirPath + "/" + name;
    // A link to a directory is reported as DT_LNK, so it goes to the plain unlinkat below. Some
    // file systems report DT_UNKNOWN; then fstatat without following links decides.
    bool isDir = ent->d_type == DT_DIR;
    if (ent->d_type == DT_UNKNOWN) {
      struct stat st;
      if (::fstatat(dirFd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        // The entry was removed by someone else after the listing, so it is skipped.
        if (errno == ENOENT) continue;
        result = OsError("lstat", childPath, errno);
        break;
      }
      isDir = S_ISDIR(st.st_mode);
    }
    if (isDir) {
      // If the entry was replaced by a link after it was listed, O_NOFOLLOW makes this open fail,
      // so the link is not entered.
      int childFd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (childFd < 0) {
        if (errno == ENOENT) continue;
        result = OsError("open", childPath, errno);
        break;
      }
      FdCloser closer{childFd};
      // The child must be empty before unlinkat with AT_REMOVEDIR can remove it. The first error
      // stops the whole walk, and whatever was already removed stays removed.
      if ((result = removeContents(childFd, childPath))) break;
      if (::unlinkat(dirFd, name, AT_REMOVEDIR) != 0 && errno != ENOENT) {
        result = OsError("unlinkat", childPath, errno);
        break;
      }
    } else if (::unlinkat(dirFd, name, 0) != 0 && errno != ENOENT) {
      result = OsError("unlinkat", childPath, errno);
      break;
    }
  }
  ::closedir(dir);
  return result;
}

}  // namespace

Error RemoveTree(const std::string& path) {
  struct stat st;
  // lstat does not follow a link, so a link at path is unlinked. A path that does not exist is no
  // error.
  if (::lstat(path.c_str(), &st) != 0) return isMissing(errno) ? Error{} : OsError("lstat", path, errno);
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return OsError("unlink", path, errno);
    return std::nullopt;
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  // If the directory was replaced by a link after the lstat, this open fails and nothing is
  // removed.
  if (fd < 0) return OsError("open", path, errno);
  {
    // The inner scope closes the descriptor before rmdir runs.
    FdCloser closer{fd};
    if (auto err = removeContents(fd, path)) return err;
  }
  if (::rmdir(path.c_str()) != 0 && errno != ENOENT) return OsError("unlinkat", path, errno);
  return std::nullopt;
}

// For example, OsError("open", "/tmp/x", ENOENT) gives "open /tmp/x: " followed by the system's
// message for ENOENT.
std::string OsError(std::string_view op, std::string_view path, int err) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += std::strerror(err);
  return text;
}

// stat follows links, so an existing directory or a link to one ends the call at once. Parents are
// created first, and recursion stops at the path itself, "." or "/".
Error MakeDirAll(const std::string& path, mode_t mode) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return std::nullopt;
    return OsError("mkdir", path, ENOTDIR);
  }
  std::string parent = DirName(path);
  if (parent != path && parent != "." && parent != "/") {
    if (auto err = MakeDirAll(parent, mode)) return err;
  }
  if (::mkdir(path.c_str(), mode) != 0) {
    int err = errno;
    // Someone else may have created it meanwhile; a directory is all we need.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return std::nullopt;
    return OsError("mkdir", path, err);
  }
  return std::nullopt;
}

// stat follows links, so a link whose target is missing counts as not existing.
bool IsFileExist(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) return true;
  if (isMissing(errno)) return false;
  HandleErrorAndExit(Format("unable to read file '%v'", path), OsError("stat", path, errno));
}

void CreateDirIfNotExists(const std::string& path) {
  struct stat st;
  // Only a path that is missing is created; any other stat error returns without doing anything.
  if (::stat(path.c_str(), &st) == 0 || !isMissing(errno)) return;
  if (auto err = MakeDirAll(path, 0755)) HandleErrorAndExit(Format("unable to create directory '%v'", path), err);
}

// The scan stops at the first entry other than "." and "..". A read error gives false.
bool IsDirEmpty(const std::string& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) HandleErrorAndExit("unable to read folder", OsError("open", path, errno));
  bool empty = false;
  while (true) {
    errno = 0;
    struct dirent* ent = ::readdir(dir);
    if (!ent) {
      empty = errno == 0;  // the end of the directory, not a read failure
      break;
    }
    if (std::strcmp(ent->d_name, ".") != 0 && std::strcmp(ent->d_name, "..") != 0) break;
  }
  ::closedir(dir);
  return empty;
}

// The file is read in 64 KiB chunks until read returns 0, so the result has no size limit other
// than memory.
std::string ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) HandleErrorAndExit(Format("unable to read file '%v'", path), OsError("open", path, errno));
  FdCloser closer{fd};
  std::string content;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      HandleErrorAndExit(Format("unable to read file '%v'", path), OsError("read", path, errno));
    }
    if (n == 0) break;
    content.append(buf, size_t(n));
  }
  return content;
}

void WriteFile(const std::string& path, std::string_view bytes, mode_t mode) {
  const std::string message = Format("unable to write to file '%v'", path);
  // O_NOFOLLOW makes open fail with ELOOP when the last part of the path is a link. The link is
  // then unlinked and the open is tried once more. mode counts only when the file is created.
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, mode);
  if (fd < 0 && errno == ELOOP) {
    // A symbolic link at the path is replaced, never written through.
    if (::unlink(path.c_str()) != 0) HandleErrorAndExit(message, OsError("unlink", path, errno));
    fd = ::open(path.c_str(), flags, mode);
  }
  if (fd < 0) HandleErrorAndExit(message, OsError("open", path, errno));
  FdCloser closer{fd};
  const char* p = bytes.data();
  size_t left = bytes.size();
  // write may accept fewer bytes than asked, so the loop moves forward by n until every byte is
  // written.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      HandleErrorAndExit(message, OsError("write", path, errno));
    }
    p += n;
    left -= size_t(n);
  }
  // The closer is disarmed so the descriptor is closed exactly once, here, where a close error
  // (which can report a delayed write failure) ends the run.
  closer.fd = -1;
  if (::close(fd) != 0) HandleErrorAndExit(message, OsError("close", path, errno));
}

void DeleteDirectories(const std::string& path) {
  Logln(std::string("Deleting from dir :") + path);
  if (auto err = RemoveTree(path))
    HandleErrorAndExit(Format("unable to delete the file, '%v'. Please delete the file manually.", path), err);
}

void DeleteFileIfExists(const std::string& path) {
  struct stat st;
  // An lstat failure of any kind returns silently. rmdir removes only an empty directory; a
  // non-empty one ends the run.
  if (::lstat(path.c_str(), &st) != 0) return;
  int rc = S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
  if (rc != 0) HandleErrorAndExit("unable to delete file. ", OsError("remove", path, errno));
}

}  // namespace utils
