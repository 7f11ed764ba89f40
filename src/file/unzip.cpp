#include "file/unzip.h"

#include "utils/archive.h"

namespace file {

utils::Error Unzip(const std::string& archive, const std::string& target) {
  return utils::UnzipArchive(archive, target, utils::UnzipRules{false, 0777, false, false, false});
}

}  // namespace file
