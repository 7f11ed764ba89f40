/*
 * Hashes a file's content with OpenSSL's EVP MD5 by reading it in 1 MiB chunks and hex-encoding
 * the digest. Opening, setting up or reading that fails ends the run with one shared message.
 */
#include "utils/hash.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "utils/fileops.h"
#include "utils/messages.h"

namespace utils {

namespace {

// 1 MiB, allocated on the heap at 482 rather than on the stack.
constexpr size_t hashBufferSize = 1 << 20;

struct DigestContext {
  // EVP_MD_CTX_new returns null if allocation fails; the check at 480 catches that before first
  // use.
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  ~DigestContext() { EVP_MD_CTX_free(ctx); }
};

struct FileCloser {
  int fd;
  // Constructed only after the open has succeeded, so fd is always a valid descriptor.
  ~FileCloser() { ::close(fd); }
};

}  // namespace

std::string CalculateMD5(const std::string& path) {
  const std::string message = Format("unable to calculate the MD5 of the specified file '%s'", path);
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) HandleErrorAndExit(message, OsError("open", path, errno));
  FileCloser closer{fd};
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);

  DigestContext digest;
  if (!digest.ctx || EVP_DigestInit_ex(digest.ctx, EVP_md5(), nullptr) != 1)
    HandleErrorAndExit(message, std::string("MD5 digest unavailable"));
  std::unique_ptr<unsigned char[]> buf(new unsigned char[hashBufferSize]);
  while (true) {
    ssize_t n = ::read(fd, buf.get(), hashBufferSize);
    if (n < 0) {
      if (errno == EINTR) continue;
      HandleErrorAndExit(message, OsError("read", path, errno));
    }
    if (n == 0) break;
    EVP_DigestUpdate(digest.ctx, buf.get(), size_t(n));
  }
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  EVP_DigestFinal_ex(digest.ctx, md, &len);
  // Each byte becomes two digits, high half first: 0xA7 gives "a7". MD5's 16 bytes give 32 digits.
  static const char hex[] = "0123456789abcdef";
  std::string out;
  out.reserve(len * 2);
  for (unsigned int i = 0; i < len; ++i) {
    out += hex[md[i] >> 4];
    out += hex[md[i] & 15];
  }
  return out;
}

}  // namespace utils
