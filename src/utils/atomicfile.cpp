/*
 * Writes a file through a hidden sibling that mkstemp creates as "." + name + ".XXXXXX" in the
 * same directory, so the final rename stays on one file system. The data is written, synced and
 * closed, then renamed over path. Any failure after creation unlinks the temp file and returns
 * strerror.
 */
#include "utils/atomicfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "utils/paths.h"

namespace utils {

Error WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode) {
  std::string tmpl = JoinPath(DirName(path), "." + BaseName(path) + ".XXXXXX");
  int fd = mkstemp(tmpl.data());
  if (fd < 0) return std::string(std::strerror(errno));
  auto fail = [&](int e) -> Error {
    close(fd);
    unlink(tmpl.c_str());
    return std::string(std::strerror(e));
  };
  // mkstemp creates the file as 0600; fchmod sets the requested bits regardless of the umask.
  if (fchmod(fd, mode) != 0) return fail(errno);
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      // Interrupted writes are retried, and a short write advances done by n.
      if (errno == EINTR) continue;
      return fail(errno);
    }
    done += size_t(n);
  }
  if (fsync(fd) != 0) return fail(errno);
  if (close(fd) != 0) {
    int e = errno;
    unlink(tmpl.c_str());
    return std::string(std::strerror(e));
  }
  if (rename(tmpl.c_str(), path.c_str()) != 0) {
    int e = errno;
    unlink(tmpl.c_str());
    return std::string(std::strerror(e));
  }
  return std::nullopt;
}

}  // namespace utils
