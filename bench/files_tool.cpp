// A small driver that runs the tool's file operations from the command line,
// so that bench/files-compare.sh can time them against the system's tools:
//   bench-files_tool md5 FILE | unzip ARCHIVE DIR | copy SRC DST | zip SRC ARCHIVE
#include <cstdio>
#include <string>

#include "file/unzip.h"
#include "utils/archive.h"
#include "utils/copy.h"
#include "utils/hash.h"
#include "utils/messages.h"

namespace {

int report(const utils::Error& err) {
  if (!err) return 0;
  std::fprintf(stderr, "error: %s\n", err->c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string cmd = argc > 1 ? argv[1] : "";
  try {
    if (cmd == "md5" && argc == 3) {
      std::printf("%s\n", utils::CalculateMD5(argv[2]).c_str());
      return 0;
    }
    if (cmd == "unzip" && argc == 4) return report(file::Unzip(argv[2], argv[3]));
    if (cmd == "copy" && argc == 4) return report(utils::CopyDirectory(argv[2], argv[3]));
    if (cmd == "zip" && argc == 4) return report(utils::ZipFolderWithoutBaseDir(argv[2], argv[3]));
  } catch (const utils::Exit& e) {
    return e.status;
  }
  std::fprintf(stderr, "usage: %s md5 FILE | unzip ARCHIVE DIR | copy SRC DST | zip SRC ARCHIVE\n", argv[0]);
  return 2;
}
