#include "update/pipeline.h"

#include "config/layout.h"
#include "file/unzip.h"
#include "product/registration.h"
#include "update/build.h"
#include "update/download.h"
#include "update/license.h"
#include "update/listing.h"
#include "update/merge.h"
#include "update/reports.h"
#include "utils/copy.h"
#include "utils/fileops.h"
#include "utils/messages.h"
#include "utils/productdownload.h"
#include "utils/request.h"

namespace update {
namespace {

// The previous distribution starts as a copy of the unpacked one.
void copyToPrevious(const std::string& defaultPackName, const std::string& previousDefaultPack) {
  if (utils::Error err = utils::CopyDirectory(defaultPackName, previousDefaultPack))
    utils::HandleErrorAndExit(utils::Format("unable to copy file '%v' to '%v'", defaultPackName, previousDefaultPack),
                              err);
}

// Brings the unpacked distribution up to the end of the listed updates.
void applyListed(const config::InPlaceConfig& cfg, const UpdatesInfoResult& listed, bool loud) {
  downloadMissingUpdates(listed.required, listed.platformName, listed.platformVersion, pathToUpdatesInPlaceHome,
                         loud);
  updateDefaultProduct(cfg, listed.required, listed.updates, cfg.Product.Name, cfg.Product.Version, loud);
}

}  // namespace

void ApplyUpdates(config::InPlaceConfig& cfg, int64_t userGivenTimestamp, bool dryRun) {
  const config::Product productEle = cfg.Product;
  pathToUpdatesInPlaceHome = config::UpdatesRoot(cfg);
  const std::string pathToUUIDDir = config::WorkDir(cfg);
  const std::string productInHome = config::PristineZip(cfg);
  const std::string productInUUIDDir = config::WorkDistZip(cfg);
  const std::string defaultPackName = config::UpdatedDist(cfg);
  const std::string previousDefaultPack = config::PreviousDist(cfg);

  utils::DeleteDirectories(pathToUUIDDir);
  utils::CreateDirIfNotExists(pathToUUIDDir);

  if (utils::IsFileExist(productInHome)) {
    if (!utils::IsMD5Equal(productInHome, productEle.DefaultMd5))
      utils::HandleErrorAndExit(utils::Format("your product distribution '%v' contains local modifications. MD5 check "
                                              "failed.\nPlease use the original product distribution.",
                                              productInHome));
    if (utils::Error err = utils::CopyFile(productInHome, productInUUIDDir))
      utils::HandleErrorAndExit(utils::Format("unable to copy file '%v' to '%v'", productInHome, productInUUIDDir),
                                err);
  } else {
    utils::PrintMessage(utils::Format("Product '%v' not found in orvex-update directory...\n", productEle.Pattern));
    product::DownloadVanilla(cfg, productEle.Pattern);
  }

  if (utils::Error err = file::Unzip(productInUUIDDir, pathToUUIDDir))
    utils::HandleErrorAndExit("unable to unzip file", err);
  utils::DeleteFileIfExists(productInUUIDDir);
  copyToPrevious(defaultPackName, previousDefaultPack);

  UpdatesInfoResult toMerge;
  if (lastAppliedUpdateTimestamp == -1) {
    toMerge = getUpdatesInfo(productEle.Name, productEle.Version, cfg.Channel, -1, userGivenTimestamp);
    if (toMerge.required.UpdatesList.empty()) utils::HandleUnableToConnectErrorAndExit();
    applyListed(cfg, toMerge, true);
  } else {
    UpdatesInfoResult merged =
        getUpdatesInfo(productEle.Name, productEle.Version, cfg.Channel, -1, lastAppliedUpdateTimestamp);
    if (!merged.required.UpdatesList.empty()) {
      utils::PrintMessage("Downloading update(s) needed to merge files...", "\n");
      applyListed(cfg, merged, false);
      utils::PrintMessage("Successfully downloaded the update(s) needed to merge files.", "\n");
    }
    utils::DeleteDirectories(previousDefaultPack);
    copyToPrevious(defaultPackName, previousDefaultPack);
    toMerge = getUpdatesInfo(productEle.Name, productEle.Version, cfg.Channel, lastAppliedUpdateTimestamp,
                             userGivenTimestamp);
    if (toMerge.required.UpdatesList.empty()) utils::HandleUnableToConnectErrorAndExit();
    applyListed(cfg, toMerge, true);
  }

  const int64_t conflicts =
      ApplyUpdatesToProd(toMerge.required, toMerge.updates, previousDefaultPack, defaultPackName,
                         lastAppliedUpdateTimestamp, userGivenTimestamp, dryRun, productEle.Name);
  const int64_t endLevel = toMerge.required.UpdatesList.back().Timestamp;
  const utils::UpdateRepository repo = cfg.GetEnabledRepo().second;
  if (conflicts != 0) {
    updateLicenseToEULA(cfg.ActiveProdDir);
    utils::PrintMessageAndExitOnCode(utils::ExitConflicts, "merging files failed.\n");
  }

  // The reports write the update log first, which records the merge; only then is the
  // service asked for anything more (the summary, the licence text), so that a service
  // failure now cannot leave the merged product at its old level, where the next run
  // would merge the same updates again.
  GenerateReports(cfg, lastAppliedUpdateTimestamp, endLevel, repo, toMerge.required);
  updateLicenseToEULA(cfg.ActiveProdDir);
  utils::DeleteDirectories(config::BackupConfigDir(cfg));
  utils::DeleteDirectories(config::UpdatesTmpDir(cfg));
  utils::DeleteDirectories(pathToUUIDDir);
}

}  // namespace update
