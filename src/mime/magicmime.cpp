#include "mime/magicmime.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <magic.h>
#include <mutex>
#include <optional>

#include "mime/headread.h"

namespace mime {
namespace {

constexpr const char* plainText = "text/plain";
constexpr const char* unknownBinary = "application/octet-stream";

// libmagic opened once per process, its database loaded once. A magic cookie
// keeps per-call state, so calls on it are serialised.
class MagicDatabase {
 public:
  MagicDatabase() {
    cookie_ = magic_open(MAGIC_MIME_TYPE | MAGIC_MIME_ENCODING);
    if (cookie_ == nullptr)
      throw MagicUnavailable(std::string("unable to start libmagic: ") + std::strerror(errno));
    if (magic_load(cookie_, nullptr) != 0) {
      const char* cause = magic_error(cookie_);
      std::string message = "unable to load the libmagic database: ";
      message += cause ? cause : "unknown error";
      magic_close(cookie_);
      throw MagicUnavailable(message);
    }
  }
  ~MagicDatabase() { magic_close(cookie_); }
  MagicDatabase(const MagicDatabase&) = delete;
  MagicDatabase& operator=(const MagicDatabase&) = delete;

  // "type/subtype; charset=name", or nothing when libmagic fails on the data.
  std::optional<std::string> Describe(std::string_view data) {
    std::lock_guard lock(mutex_);
    const char* answer = magic_buffer(cookie_, data.data(), data.size());
    if (answer == nullptr) return std::nullopt;
    return std::string(answer);
  }

 private:
  magic_t cookie_ = nullptr;
  std::mutex mutex_;
};

MagicDatabase& database() {
  static MagicDatabase db;  // initialised once, even with concurrent first calls
  return db;
}

// Text formats that libmagic names outside "text/": kept as text when
// libmagic also finds a text encoding in them.
struct Rename {
  std::string_view from;
  const char* to;
};
constexpr std::array textRenames{
    Rename{"application/javascript", "text/javascript"},
    Rename{"application/x-wine-extension-ini", plainText},  // any INI file with a [section]
    Rename{"application/x-setupscript", plainText},         // Windows .inf and INI with [Version]
};

// libmagic gives up on a single byte; it is text when it is printable or a
// line or page break or tab.
bool isTextByte(unsigned char b) { return (b >= 0x20 && b < 0x7F) || b == '\t' || b == '\n' || b == '\r' || b == '\f'; }

}  // namespace

std::string DetectBufferMime(std::string_view data) {
  data = data.substr(0, DetectLength);
  if (data.empty()) return plainText;  // libmagic's "application/x-empty"; an empty file is text
  if (data.size() == 1) return isTextByte(static_cast<unsigned char>(data[0])) ? plainText : unknownBinary;

  const std::optional<std::string> answer = database().Describe(data);
  if (!answer) return unknownBinary;
  const std::string_view full(*answer);
  const std::size_t semicolon = full.find(';');
  const std::string_view type = full.substr(0, semicolon);
  if (type.empty() || type.find('/') == std::string_view::npos) return unknownBinary;

  std::string_view charset;
  if (semicolon != std::string_view::npos) {
    const std::size_t at = full.find("charset=", semicolon);
    if (at != std::string_view::npos) charset = full.substr(at + 8);
  }
  if (!charset.empty() && charset != "binary")
    for (const Rename& r : textRenames)
      if (type == r.from) return r.to;
  return std::string(type);
}

std::string DetectFileMime(const std::string& path) {
  std::array<char, DetectLength> buf;
  std::size_t got = 0;
  {
    HeadFile file;
    if (OpenHead(path, file) || ReadHead(file, buf.data(), buf.size(), got)) return unknownBinary;
  }
  return DetectBufferMime(std::string_view(buf.data(), got));
}

}  // namespace mime
