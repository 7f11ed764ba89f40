/*
 * Makes the tool's home directories and reads the first line of small text files. readFirstLine
 * reads in 8 KiB pieces, keeping text up to the first line feed, and ReadFile trims it and turns
 * any failure to open or read into the same "is empty" exit.
 */
#include "file/file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "utils/fileops.h"
#include "utils/messages.h"
#include "utils/paths.h"

namespace file {

namespace {

constexpr size_t maxLineLength = 64 * 1024;

// Reads up to the first line feed; false when there is no line (nothing to
// read, a read failure, or a line longer than the limit).
bool readFirstLine(int fd, std::string& line) {
  char buf[8192];
  bool any = false;
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (n == 0) break;
    any = true;
    std::string_view chunk(buf, size_t(n));
    size_t lf = chunk.find('\n');
    line.append(chunk.substr(0, lf));
    // The limit is checked after each append, so a line longer than 64 KiB fails even when its
    // line feed comes later.
    if (line.size() > maxLineLength) return false;
    if (lf != std::string_view::npos) break;
  }
  // A file holding only a line feed counts as a line and yields an empty string.
  if (!any) return false;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return true;
}

std::string trimSpace(const std::string& s) {
  const char* space = " \t\n\v\f\r";
  size_t begin = s.find_first_not_of(space);
  if (begin == std::string::npos) return "";
  size_t end = s.find_last_not_of(space);
  return s.substr(begin, end - begin + 1);
}

}  // namespace

void CreateInPlaceHomeDir(const std::string& defaultHome) {
  utils::CreateDirIfNotExists(defaultHome);
  for (const char* sub : {"products", "backup", "updates"}) utils::CreateDirIfNotExists(utils::JoinPath(defaultHome, sub));
}

std::string ReadFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  std::string line;
  bool found = fd >= 0 && readFirstLine(fd, line);
  // An open failure and an empty file end the run with the same message.
  if (!found) {
    if (fd >= 0) ::close(fd);
    utils::PrintMessageAndExit(utils::Format("file %v is empty", path));
  }
  if (::close(fd) != 0)
    utils::HandleErrorAndExit(utils::Format("unable to read file '%v'", path), utils::OsError("close", path, errno));
  return trimSpace(line);
}

}  // namespace file
