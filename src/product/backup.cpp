/*
 * Makes a timestamped copy of the active product directory inside the tool home, checks it by
 * comparing total directory sizes, and records the copy's path and size in the product
 * configuration, which is then written to the active product's config file; any failure ends the
 * run.
 */
#include "product/backup.h"

#include <chrono>

#include "config/layout.h"
#include "file/disk.h"
#include "file/file.h"
#include "utils/copy.h"
#include "utils/messages.h"
#include "utils/paths.h"

namespace product {

config::InPlaceConfig& Backup(config::InPlaceConfig& cfg) {
  file::CreateInPlaceHomeDir(cfg.InPlaceHome);
  utils::PrintMessage("\n", utils::Format("Creating a backup of '%v'...", utils::BaseName(cfg.ActiveProdDir)));
  // Milliseconds since the epoch go into the backup directory's path, so each backup's location
  // derives from the time it was made.
  const int64_t millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  const std::string destination = config::BackupDir(cfg, millis);
  if (utils::Error err = utils::CopyDirectory(cfg.ActiveProdDir, destination))
    utils::HandleErrorAndExit(utils::Format("unable to copy file '%v' to '%v'", cfg.ActiveProdDir, destination), err);
  const int64_t copySize = file::DirSize(destination);
  // Equal total sizes are the only check of the copy; a mismatch ends the run before the
  // configuration is changed.
  if (copySize != file::DirSize(cfg.ActiveProdDir)) utils::PrintErrorMessageAndExit("error while creating backup");
  cfg.Product.LastBackUpDir = destination;
  cfg.Product.LastBackUpSize = copySize;
  config::WriteConfigFile(cfg, config::ConfigFilePath(cfg.ActiveProdDir));
  utils::PrintMessage("\n", utils::Format("Successfully created the backup at : %v", destination), "\n", "\n");
  return cfg;
}

}  // namespace product
