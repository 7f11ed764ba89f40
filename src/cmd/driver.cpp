// The run driver: one whole run, stage after stage, in a fixed order.
#include "cmd/continue.h"
#include "cmd/revert.h"
#include "cmd/root.h"
#include "config/config.h"
#include "config/layout.h"
#include "config/settings.h"
#include "file/disk.h"
#include "file/file.h"
#include "product/backup.h"
#include "product/registration.h"
#include "update/listing.h"
#include "update/pipeline.h"
#include "user/channel.h"
#include "user/login.h"
#include "user/selfupdate.h"
#include "utils/fileops.h"
#include "utils/messages.h"

namespace cmd {
namespace {

void printWelcome() {
  utils::PrintMessage("\n-------------- Welcome to Orvex In-place Updates --------------", "\n", "\n");
  const config::BuildSettings& s = config::Settings();
  utils::PrintMessage(
      "NOTE: Orvex In-place updates will be decommissioned on the 7th August 2021. Please use the new Orvex Update "
      "Tool " +
          s.successorName + " hereon. For more information, visit " + s.successorAddress,
      "\n", "\n");
}

// The build's target in the names the update service knows.
std::string targetOS() {
#if defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

// Maps the compiler's predefined architecture macros to the service's names, for example
// __x86_64__ to amd64.
std::string targetArch() {
#if defined(__x86_64__)
  return "amd64";
#elif defined(__aarch64__)
  return "arm64";
#elif defined(__i386__)
  return "386";
#else
  return "unknown";
#endif
}

void printVersion() {
  utils::PrintMessage(utils::KeywordInMsg + utils::Format(" version: %v\n", InPlaceUpdatesVersion));
  utils::PrintMessage(utils::Format("Release date: %v\n", utils::BuildDate));
  utils::PrintMessage(utils::Format("OS\\Arch: %v\\%v\n", targetOS(), targetArch()));
  utils::PrintMessage(utils::Format("Compiler: %v %v\n", ORVEX_CXX_COMPILER, ORVEX_CXX_COMPILER_VERSION));
}

}  // namespace

void executeApplication(const std::vector<std::string>&) {
  config::InPlaceConfig& cfg = config::inPlaceConfig;
  printWelcome();
  file::CreateInPlaceHomeDir(cfg.InPlaceHome);
  // Both --continue and the later check that blocks a new update while conflicts are pending need
  // this path.
  const std::string conflictsPath = config::ConflictsFile(cfg);

  // The four flags are bools summed as ints, so any two given together are refused.
  if (int(continueResponse) + int(revertResponse) + int(versionResponse) + int(dryRunResponse) > 1)
    utils::PrintErrorMessageAndExit("too many flags.");
  // continueUpdate never returns, so with --continue nothing below runs.
  if (continueResponse) continueUpdate(conflictsPath, cfg);
  if (revertResponse) revertToPrevious(cfg);
  if (versionResponse) {
    printVersion();
    // --version ends the run by throwing utils::Exit with the success code, before any login.
    throw utils::Exit{utils::ExitOK};
  }

  user::Login(username, password);
  user::CheckForLatestInPlaceClient(InPlaceUpdatesVersion);

  // When the configuration has no product, it is taken from the pattern in the product directory's
  // product.txt.
  if (cfg.Product.IsEmpty()) {
    const std::string productPattern = file::ReadFile(config::ProductTxtPath(cfg.ActiveProdDir));
    product::AddProductToConfig(cfg, productPattern);
  }
  user::AddChannel(channel, cfg.Username);

  // A pending conflict record blocks a new update. Only --continue or --revert, handled above,
  // deal with it.
  if (utils::IsFileExist(conflictsPath))
    utils::PrintMessageAndExit(
        "unable to update product as conflicts are not resolved. To resolve conflicts run with '--continue' flag or "
        "revert to the previous state with '--revert' flag.\n");

  // A summary result below 1 ends the run here, before the disk check and the backup.
  if (update::ViewSummary(cfg, userGivenTimestamp) < 1) return;
  const int64_t totalUpdates =
      update::GetRemoteCheckUpdates(cfg.Product.Name, cfg.Product.Version, cfg.Channel, userGivenTimestamp)
          .TotalUpdates;

  // Room for the backup, the pristine and updated distributions and the
  // downloaded updates: 3 MiB per update, three times the product, 500 MiB.
  const int64_t productSize = file::DirSize(cfg.ActiveProdDir);
  // The free space is measured on the in-place home directory, not on the product directory.
  const int64_t available = file::GetAvailableSpace(cfg.InPlaceHome);
  // Two's complement wrap-around, as 64-bit signed arithmetic works out.
  const int64_t required =
      int64_t(uint64_t(totalUpdates) * 3145728u + 3u * uint64_t(productSize) + 524288000u);
  // For example, 10 updates and a 2 GiB product need 31457280 + 6442450944 + 524288000 =
  // 6998196224 bytes, about 6.5 GiB.
  if (required > available)
    utils::PrintMessageAndExit("\n", utils::Format("insufficient disk space, a minimum of %v is required.",
                                                   utils::ConvertBytesToReadableFormat(required)));

  // A backup precedes every run that may change the product.
  if (!dryRunResponse) product::Backup(cfg);
  update::ApplyUpdates(cfg, userGivenTimestamp, dryRunResponse);
}

}  // namespace cmd
