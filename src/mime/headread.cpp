/*
 * Opens a file without blocking and reads its head into the caller's buffer. HeadFile owns the
 * descriptor, so every early error return leaves closing to its destructor.
 */
#include "mime/headread.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mime {

HeadFile::~HeadFile() {
  if (fd >= 0) ::close(fd);
}

std::optional<std::string> OpenHead(const std::string& path, HeadFile& file) {
  file.path = path;
  // Non-blocking, so that a named pipe cannot stall the run before it is refused below.
  file.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (file.fd < 0) {
    const int e = errno;
    file.missing = e == ENOENT;
    return "open " + path + ": " + std::strerror(e);
  }
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) return "open " + path + ": " + std::strerror(errno);
  // On refusal the descriptor stays open in file and is closed by the destructor.
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return "open " + path + ": not a regular file";
  return std::nullopt;
}

std::optional<std::string> ReadHead(HeadFile& file, char* buf, std::size_t size, std::size_t& got) {
  got = 0;
  // read may return fewer bytes than asked for, so it is repeated until the buffer is full or the
  // file ends; EINTR is retried.
  while (got < size) {
    const ssize_t n = ::read(file.fd, buf + got, size - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return "read " + file.path + ": " + std::strerror(errno);
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  return std::nullopt;
}

}  // namespace mime
