#include "mime/text.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "mime/headread.h"
#include "mime/sniff.h"

namespace mime {

bool FirstLineSniffsAsText(std::string_view firstLine) {
  return DetectContentType(firstLine).starts_with("text/");
}

TextTest IsTextFile(const std::string& path) {
  TextTest result;
  HeadFile file;
  if (auto err = OpenHead(path, file)) {
    result.error = std::move(err);
    result.missing = file.missing;
    return result;
  }

  // Only the line's first SniffLength bytes are sniffed, but one more is kept
  // so that a carriage return ending a line of SniffLength + 1 bytes can be dropped.
  std::string head;
  std::size_t lineLength = 0;  // bytes of the first line seen so far, line feed excluded
  char last = '\0';
  bool tooLong = false;
  std::array<char, 4096> buf;
  for (;;) {
    const std::size_t want = std::min(buf.size(), FirstLineLimit - lineLength);
    if (want == 0) {
      tooLong = true;
      break;
    }
    std::size_t got = 0;
    if (auto err = ReadHead(file, buf.data(), want, got)) {
      result.error = std::move(err);
      return result;
    }
    const char* lineFeed = static_cast<const char*>(std::memchr(buf.data(), '\n', got));
    const std::size_t take = lineFeed ? static_cast<std::size_t>(lineFeed - buf.data()) : got;
    head.append(buf.data(), std::min(take, SniffLength + 1 - head.size()));
    if (take > 0) last = buf[take - 1];
    lineLength += take;
    if (lineFeed || got < want) break;  // end of the line, or of the file
  }

  if (tooLong) {
    lineLength = 0;
  } else if (lineLength > 0 && last == '\r') {
    --lineLength;
  }
  result.text = FirstLineSniffsAsText(std::string_view(head).substr(0, std::min(lineLength, SniffLength)));
  return result;
}

}  // namespace mime
