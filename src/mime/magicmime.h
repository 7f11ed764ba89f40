#pragma once
// Content-based MIME type detection with libmagic, for deciding whether a
// file of the product is text. Only the first DetectLength bytes of a file are
// examined. Generic text gets a "text/" type ("text/plain", "text/xml",
// "text/x-shellscript", ...), JSON "application/json", recognised binary
// formats their own type ("application/zip", "image/png", "application/pdf",
// ...), and unknown binary content and unreadable files
// "application/octet-stream". The type carries no parameters.
#include <cstddef>
#include <stdexcept>
#include <string>
#include <string_view>

namespace mime {

inline constexpr std::size_t DetectLength = 3072;

// libmagic or its database could not be loaded. Nothing can be classified
// then, and guessing would replace users' text files whole.
struct MagicUnavailable : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The type of the file at path, from its first DetectLength bytes. A file that
// cannot be opened or read (missing, a directory) is "application/octet-stream".
// libmagic is loaded on the first call of the process and shared by later
// calls, from any thread. Throws MagicUnavailable when it cannot be loaded.
std::string DetectFileMime(const std::string& path);

// The same rules for bytes already read; bytes beyond DetectLength are ignored.
// An empty buffer, like an empty file, is "text/plain". Throws as DetectFileMime.
std::string DetectBufferMime(std::string_view data);

}  // namespace mime
