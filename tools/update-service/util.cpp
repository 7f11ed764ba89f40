/*
 * Supplies the service's small helpers: file MD5 digests through OpenSSL's EVP interface, URL
 * segment percent-encoding, text splitting, whole-file reads, wall-clock milliseconds and random
 * hexadecimal. FileMD5 is the only stateful part. It keeps a process-wide cache, guarded by a
 * mutex, in front of computeMD5, which does the actual hashing. The other functions keep no state
 * between calls.
 */
#include "util.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <chrono>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <system_error>
#include <tuple>

namespace service {

namespace {

// Writes two digits per byte, high nibble first, so the byte 0xA5 becomes "a5" and the output is
// always twice the input length.
std::string toHex(const unsigned char* data, size_t size) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(size * 2);
  for (size_t i = 0; i < size; ++i) {
    out.push_back(digits[data[i] >> 4]);
    out.push_back(digits[data[i] & 0x0f]);
  }
  return out;
}

// Hashes the file in 64 KiB chunks, so memory stays flat for large files. Any open, OpenSSL or
// read failure yields the empty text.
std::string computeMD5(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1) return "";
  std::vector<char> buffer(64 * 1024);
  while (in) {
    in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    // The final short read sets failbit but still reports its byte count, so the tail is hashed
    // before the loop ends.
    std::streamsize got = in.gcount();
    if (got > 0 && EVP_DigestUpdate(ctx.get(), buffer.data(), static_cast<size_t>(got)) != 1) return "";
  }
  // Reaching end of file also sets failbit, so only badbit marks a real read error here.
  if (in.bad()) return "";
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) return "";
  return toHex(digest, length);
}

}  // namespace

// Entries are never evicted. A changed size or modification time gives a new key, so the stale
// digest is simply bypassed.
std::string FileMD5(const std::filesystem::path& path) {
  using Key = std::tuple<std::string, uintmax_t, int64_t>;
  static std::mutex mutex;
  static std::map<Key, std::string> cache;

  std::error_code ec;
  uintmax_t size = std::filesystem::file_size(path, ec);
  if (ec) return "";
  auto mtime = std::filesystem::last_write_time(path, ec);
  if (ec) return "";
  Key key{path.string(), size, static_cast<int64_t>(mtime.time_since_epoch().count())};
  {
    std::lock_guard<std::mutex> lock(mutex);
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
  }
  // The lock is not held while hashing, so two threads may hash the same file at once. Both store
  // the same digest. Failures are not cached, so they are retried.
  std::string digest = computeMD5(path);
  if (!digest.empty()) {
    std::lock_guard<std::mutex> lock(mutex);
    cache[key] = digest;
  }
  return digest;
}

// Each byte is handled separately, so "a b/" becomes "a%20b%2F" and a multibyte UTF-8 character
// becomes one escape per byte.
std::string EncodeSegment(std::string_view segment) {
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : segment) {
    bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 0x0f]);
    }
  }
  return out;
}

// An empty text gives one empty part, and "a," gives "a" and "".
std::vector<std::string> SplitKeepEmpty(std::string_view text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (true) {
    size_t pos = text.find(separator, start);
    if (pos == std::string_view::npos) {
      parts.emplace_back(text.substr(start));
      return parts;
    }
    parts.emplace_back(text.substr(start, pos - start));
    start = pos + 1;
  }
}

std::string ReadWholeFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  if (in.bad()) throw std::runtime_error("cannot read " + path.string());
  return out.str();
}

int64_t NowMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string RandomHex(size_t bytes) {
  std::vector<unsigned char> data(bytes);
  if (RAND_bytes(data.data(), static_cast<int>(bytes)) != 1) {
    throw std::runtime_error("no random bytes available");
  }
  return toHex(data.data(), data.size());
}

}  // namespace service
