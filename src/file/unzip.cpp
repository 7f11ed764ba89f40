/*
 * Passes to the shared archive unpacker with createTarget, keepDirMode and both ignore flags off
 * and parentMode 0777.
 */
#include "file/unzip.h"

#include "utils/archive.h"

namespace file {

utils::Error Unzip(const std::string& archive, const std::string& target) {
  return utils::UnzipArchive(archive, target,
                             utils::UnzipRules{.createTarget = false,
                                               .parentMode = 0777,
                                               .keepDirMode = false,
                                               .ignoreDirFailures = false,
                                               .ignoreCloseFailures = false});
}

}  // namespace file
