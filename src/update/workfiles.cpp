/*
 * Two primitives for changing the working product. Each calls EnsureConfined on the path it will
 * change before touching the file system, and each returns failures as utils::Error instead of
 * ending the run.
 */
#include "update/workfiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "utils/confine.h"
#include "utils/copy.h"
#include "utils/fileops.h"

namespace update {

utils::Error removeInProduct(const std::string& workingPack, const std::string& path) {
  utils::EnsureConfined(workingPack, path, utils::Change::Delete);
  struct stat st;
  if (::lstat(path.c_str(), &st) != 0) return utils::OsError("remove", path, errno);
  // lstat is used, so a link is unlinked itself; rmdir fails on a directory that is not empty.
  int rc = S_ISDIR(st.st_mode) ? ::rmdir(path.c_str()) : ::unlink(path.c_str());
  if (rc != 0) return utils::OsError("remove", path, errno);
  return std::nullopt;
}

utils::Error copyIntoProduct(const std::string& workingPack, const std::string& source, const std::string& destination) {
  utils::EnsureConfined(workingPack, destination, utils::Change::Write);
  return utils::CopyFile(source, destination);
}

}  // namespace update
