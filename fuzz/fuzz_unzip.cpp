// Unpacking update archives and web archives from untrusted bytes: any input
// either unpacks or gives an error, and never writes outside the target
// directory. Each input is written to a file in a private scratch directory
// and unpacked into a fresh target beside an "outside" directory that must
// stay empty.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <system_error>

#include "fuzz_util.h"
#include "utils/archive.h"
#include "utils/messages.h"

namespace fs = std::filesystem;

namespace {

const fs::path& scratch() {
  static const fs::path dir = [] {
    std::string tmpl = (fs::temp_directory_path() / "orvex-fuzz-unzip.XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) fuzz::Fail("no scratch directory");
    return fs::path(tmpl);
  }();
  return dir;
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    fs::remove_all(scratch(), ec);
  }
};
Cleanup cleanupAtExit;

bool emptyDir(const fs::path& dir) {
  std::error_code ec;
  return fs::is_directory(dir, ec) && fs::directory_iterator(dir, ec) == fs::directory_iterator();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietToolOutput();
  const fs::path base = scratch();
  const fs::path archive = base / "in.zip";
  const fs::path work = base / "work";
  const fs::path target = work / "a" / "target";
  const fs::path outside = work / "a" / "outside";
  std::error_code ec;
  fs::remove_all(work, ec);
  fs::create_directories(outside);
  {
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), std::streamsize(size));
  }
  try {
    (void)utils::UnzipFile(archive.string(), target.string());
  } catch (const utils::Exit&) {
  }
  // Everything written must lie below target: "a" holds only target and
  // outside, work only "a", and outside stays empty.
  if (!emptyDir(outside)) fuzz::Fail("an entry was written beside the target");
  // The absolute entry of the seed corpus.
  if (fs::exists("/tmp/orvex-fuzz-absolute.txt", ec)) fuzz::Fail("an absolute entry was written");
  for (const auto& e : fs::directory_iterator(work / "a", ec))
    if (e.path() != target && e.path() != outside) fuzz::Fail("an entry was written beside the target");
  for (const auto& e : fs::directory_iterator(work, ec))
    if (e.path() != work / "a") fuzz::Fail("an entry was written above the target");
  for (const auto& e : fs::directory_iterator(base, ec))
    if (e.path() != archive && e.path() != work) fuzz::Fail("an entry was written above the target");
  // Make everything removable again for the next input (entries keep their
  // recorded permission bits, which may deny writing).
  for (auto it = fs::recursive_directory_iterator(work, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    if (it->is_directory(ec) && !it->is_symlink(ec)) ::chmod(it->path().c_str(), 0700);
  }
  fs::remove_all(work, ec);
  return 0;
}
