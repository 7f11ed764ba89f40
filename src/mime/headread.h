#pragma once
// Reading the head of a file through a caller's fixed buffer, for the
// detectors of this folder. Only regular files and directories are opened;
// a directory fails on its first read.
#include <cstddef>
#include <optional>
#include <string>

namespace mime {

struct HeadFile {
  int fd = -1;
  std::string path;
  bool missing = false;  // the open failed because the file does not exist

  HeadFile() = default;
  HeadFile(const HeadFile&) = delete;
  HeadFile& operator=(const HeadFile&) = delete;
  ~HeadFile();
};

// Opens path for reading. The error reads "open <path>: <cause>".
std::optional<std::string> OpenHead(const std::string& path, HeadFile& file);

// Reads until buf is full or the file ends; got is the count read. The error
// reads "read <path>: <cause>".
std::optional<std::string> ReadHead(HeadFile& file, char* buf, std::size_t size, std::size_t& got);

}  // namespace mime
