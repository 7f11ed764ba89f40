#include "cmd/revert.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "config/layout.h"
#include "file/disk.h"
#include "utils/copy.h"
#include "utils/fileops.h"
#include "utils/messages.h"
#include "utils/paths.h"

namespace cmd {
namespace {

// A name beside the product for a whole tree in transit.
std::string besideProduct(const std::string& activeProd, const char* purpose) {
  return utils::JoinPath(utils::DirName(activeProd),
                         "." + utils::BaseName(activeProd) + "." + purpose + "-" + std::to_string(getpid()));
}

// Puts the backup in place of the product without ever leaving the product
// half-restored: the backup is first copied beside the product, and only a
// complete copy is swapped in, by two renames. A failed copy leaves the
// product exactly as it was.
void restoreProduct(const std::string& backup, const std::string& activeProd) {
  const std::string staging = besideProduct(activeProd, "revert");
  const std::string aside = besideProduct(activeProd, "replaced");
  utils::DeleteDirectories(staging);
  utils::DeleteDirectories(aside);
  if (utils::Error err = utils::CopyDirectory(backup, staging)) {
    utils::DeleteDirectories(staging);
    utils::HandleErrorAndExit(utils::Format("unable to copy file '%v' to '%v'", backup, activeProd), err);
  }
  if (std::rename(activeProd.c_str(), aside.c_str()) != 0) {
    std::string cause = std::strerror(errno);
    utils::DeleteDirectories(staging);
    utils::HandleErrorAndExit(utils::Format("unable to copy file '%v' to '%v'", backup, activeProd), cause);
  }
  if (std::rename(staging.c_str(), activeProd.c_str()) != 0) {
    std::string cause = std::strerror(errno);
    std::rename(aside.c_str(), activeProd.c_str());
    utils::DeleteDirectories(staging);
    utils::HandleErrorAndExit(utils::Format("unable to copy file '%v' to '%v'", backup, activeProd), cause);
  }
  utils::DeleteDirectories(aside);
}

}  // namespace

void revertToPrevious(config::InPlaceConfig& cfg) {
  const std::string backup = cfg.Product.LastBackUpDir.empty() ? "" : utils::CleanPath(cfg.Product.LastBackUpDir);
  if (backup.empty()) utils::PrintMessageAndExit("no backup has been taken");
  utils::PrintMessage(utils::Format("Reverting to the last backup state %v \n", backup));
  if (utils::IsDirEmpty(backup)) utils::PrintMessageAndExit(utils::Format("backup has been deleted %v", backup));
  if (file::DirSize(backup) != cfg.Product.LastBackUpSize)
    utils::PrintMessageAndExit(
        utils::Format("cannot revert because the backup directory %v has been modified.", backup));

  restoreProduct(backup, cfg.ActiveProdDir);

  const std::string workDir = config::WorkDir(cfg);
  utils::DeleteDirectories(workDir);
  utils::CreateDirIfNotExists(workDir);
  cfg.Product = config::Product{};
  config::WriteConfigFile(cfg, config::ConfigFilePath(cfg.ActiveProdDir));
  utils::PrintMessageAndExitOnCode(utils::ExitReverted, "Successfully reverted to the previous state.\n");
}

}  // namespace cmd
