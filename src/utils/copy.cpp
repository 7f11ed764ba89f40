#include "utils/copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "utils/fileops.h"
#include "utils/paths.h"

namespace utils {

namespace {

constexpr size_t copyBufferSize = 256 * 1024;

// Copies what is left of in through a fixed buffer.
Error copyByReadWrite(int in, int out, const std::string& source, const std::string& destination) {
  std::unique_ptr<char[]> buf(new char[copyBufferSize]);
  while (true) {
    ssize_t n = ::read(in, buf.get(), copyBufferSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      return OsError("read", source, errno);
    }
    if (n == 0) return std::nullopt;
    char* p = buf.get();
    while (n > 0) {
      ssize_t w = ::write(out, p, size_t(n));
      if (w < 0) {
        if (errno == EINTR) continue;
        return OsError("write", destination, errno);
      }
      p += w;
      n -= w;
    }
  }
}

// Lets the kernel move the bytes when it can (no trip through user space),
// and falls back to the buffer copy where the file system cannot.
Error copyBytes(int in, int out, const std::string& source, const std::string& destination) {
  while (true) {
    ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
    if (n > 0) continue;
    if (n == 0) break;  // the end, or a file the kernel cannot size: the read loop settles it
    if (errno == EINTR) continue;
    if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP || errno == EBADF ||
        errno == EPERM || errno == ETXTBSY)
      break;
    return OsError("copy", source, errno);
  }
  return copyByReadWrite(in, out, source, destination);
}

struct Entry {
  std::string name;
  unsigned char type;
};

Error listSorted(const std::string& dirPath, std::vector<Entry>& entries) {
  DIR* dir = ::opendir(dirPath.c_str());
  if (!dir) return OsError("open", dirPath, errno);
  Error result;
  while (true) {
    errno = 0;
    struct dirent* ent = ::readdir(dir);
    if (!ent) {
      if (errno != 0) result = OsError("readdirent", dirPath, errno);
      break;
    }
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    entries.push_back({ent->d_name, ent->d_type});
  }
  ::closedir(dir);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return result;
}

Error copyLink(const std::string& source, const std::string& destination) {
  std::vector<char> target(256);
  while (true) {
    ssize_t n = ::readlink(source.c_str(), target.data(), target.size());
    if (n < 0) return OsError("readlink", source, errno);
    if (size_t(n) < target.size()) {
      target.resize(size_t(n));
      break;
    }
    target.resize(target.size() * 4);
  }
  std::string text(target.begin(), target.end());
  if (::symlink(text.c_str(), destination.c_str()) != 0) return OsError("symlink " + text, destination, errno);
  return std::nullopt;
}

}  // namespace

Error CopyFile(const std::string& source, const std::string& destination) {
  int in = ::open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return OsError("open", source, errno);
  const int flags = O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
  int out = ::open(destination.c_str(), flags, 0666);
  if (out < 0 && errno == ELOOP && ::unlink(destination.c_str()) == 0) out = ::open(destination.c_str(), flags, 0666);
  if (out < 0) {
    int err = errno;
    ::close(in);
    return OsError("open", destination, err);
  }
  Error err = copyBytes(in, out, source, destination);
  if (!err) {
    struct stat st;
    if (::fstat(in, &st) == 0) (void)::fchmod(out, st.st_mode & 07777);
  }
  ::close(in);
  ::close(out);
  return err;
}

Error MoveFile(const std::string& source, const std::string& destination) {
  // Only a regular file is renamed; anything else fails as its copy would.
  struct stat st;
  if (::lstat(source.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
    if (::rename(source.c_str(), destination.c_str()) == 0) return std::nullopt;
    if (errno != EXDEV) return OsError("rename", source, errno);
  }
  if (auto err = CopyFile(source, destination)) return err;
  if (::unlink(source.c_str()) != 0) return OsError("remove", source, errno);
  return std::nullopt;
}

Error CopyDirectory(const std::string& source, const std::string& destination) {
  const std::string src = CleanPath(source);
  const std::string dst = CleanPath(destination);
  struct stat srcInfo;
  if (::stat(src.c_str(), &srcInfo) != 0) return OsError("stat", src, errno);
  if (!S_ISDIR(srcInfo.st_mode)) return std::string("source is not a directory");
  struct stat dstInfo;
  if (::lstat(dst.c_str(), &dstInfo) == 0) return std::string("destination already exists");
  if (errno != ENOENT) return OsError("lstat", dst, errno);

  // The owner may write into the copy while it is filled; a directory without
  // those rights gets its own bits once its contents are in.
  const mode_t perm = srcInfo.st_mode & 07777;
  if (auto err = MakeDirAll(dst, perm | 0700)) return err;

  std::vector<Entry> entries;
  if (auto err = listSorted(src, entries)) return err;
  for (const auto& entry : entries) {
    const std::string from = JoinPath(src, entry.name);
    const std::string to = JoinPath(dst, entry.name);
    mode_t type = 0;
    switch (entry.type) {
      case DT_DIR: type = S_IFDIR; break;
      case DT_LNK: type = S_IFLNK; break;
      case DT_REG: type = S_IFREG; break;
      case DT_UNKNOWN: {
        struct stat st;
        if (::lstat(from.c_str(), &st) != 0) return OsError("lstat", from, errno);
        type = st.st_mode & S_IFMT;
        break;
      }
      default: type = S_IFIFO; break;  // any special file
    }
    Error err;
    if (type == S_IFDIR) {
      err = CopyDirectory(from, to);
    } else if (type == S_IFLNK) {
      err = copyLink(from, to);
    } else if (type == S_IFREG) {
      err = CopyFile(from, to);
    } else {
      // Sockets, pipes and devices hold no data of the product; opening a
      // pipe would wait forever, so they are left out.
      Logln("Skipping special file:", from);
    }
    if (err) return err;
  }
  if ((perm & 0700) != 0700) (void)::chmod(dst.c_str(), perm);
  return std::nullopt;
}

}  // namespace utils
