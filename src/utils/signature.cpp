/*
 * Checks a detached Ed25519 signature over a whole file. VerifyFileSignature parses the PEM key,
 * maps the signature and then the content through mapFile, and verifies both in one call.
 * MappedFile unmaps itself at scope end, and the unique_ptr deleters free the OpenSSL objects on
 * every return path.
 */
#include "utils/signature.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "utils/fileops.h"

namespace utils {
namespace {

struct KeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};
struct MdFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// A read-only view of a whole file: Ed25519 signs the message in one piece,
// so the file is mapped rather than read into memory.
struct MappedFile {
  const unsigned char* data = nullptr;
  size_t size = 0;
  ~MappedFile() {
    if (data && size) munmap(const_cast<unsigned char*>(data), size);
  }
};

Error mapFile(const std::string& path, MappedFile& out) {
  // O_NOFOLLOW makes open fail when the last component of the path is a symbolic link.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return OsError("open", path, errno);
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    close(fd);
    return path + ": not a regular file";
  }
  out.size = size_t(st.st_size);
  // An empty file is not mapped: data stays null and size zero, and the destructor skips it.
  if (out.size > 0) {
    void* p = mmap(nullptr, out.size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (p == MAP_FAILED) {
      int e = errno;
      close(fd);
      out.size = 0;
      return OsError("mmap", path, e);
    }
    out.data = static_cast<const unsigned char*>(p);
  }
  // The mapping stays valid after the descriptor is closed.
  close(fd);
  return std::nullopt;
}

}  // namespace

Error VerifyFileSignature(const std::string& file, const std::string& signatureFile, const std::string& publicKeyPEM) {
  std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new_mem_buf(publicKeyPEM.data(), int(publicKeyPEM.size())),
                                                BIO_free);
  std::unique_ptr<EVP_PKEY, KeyFree> key(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, nullptr, nullptr) : nullptr);
  if (!key || EVP_PKEY_id(key.get()) != EVP_PKEY_ED25519) return std::string("the publisher key is not an Ed25519 public key");

  MappedFile sig;
  if (Error err = mapFile(signatureFile, sig)) return "no signature for " + file + ": " + *err;
  // A raw Ed25519 signature is exactly 64 bytes; any other size is refused before the content is
  // mapped.
  if (sig.size != 64) return "malformed signature " + signatureFile;
  MappedFile content;
  if (Error err = mapFile(file, content)) return err;

  std::unique_ptr<EVP_MD_CTX, MdFree> ctx(EVP_MD_CTX_new());
  // An empty file has no mapping, so this one-byte dummy gives OpenSSL a non-null pointer with
  // length zero.
  static const unsigned char empty = 0;
  if (!ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1 ||
      EVP_DigestVerify(ctx.get(), sig.data, sig.size, content.data ? content.data : &empty, content.size) != 1)
    return "invalid signature for " + file;
  return std::nullopt;
}

}  // namespace utils
