#include "update/pipeline.h"

#include <functional>

#include "config/layout.h"
#include "file/unzip.h"
#include "product/registration.h"
#include "update/build.h"
#include "update/download.h"
#include "update/license.h"
#include "update/listing.h"
#include "update/merge.h"
#include "update/reports.h"
#include "utils/background.h"
#include "utils/copy.h"
#include "utils/fileops.h"
#include "utils/messages.h"
#include "utils/productdownload.h"
#include "utils/request.h"

namespace update {
namespace {

// Copies the tree as it stands now into the previous distribution, on a second
// thread: the copy needs no network, the updates' downloads need no files of it.
utils::BackgroundTask startCopyToPrevious(const std::string& defaultPackName, const std::string& previousDefaultPack) {
  return utils::BackgroundTask([=] { return utils::CopyDirectory(defaultPackName, previousDefaultPack); });
}

// The copy must be whole before the updated distribution changes again.
void finishCopyToPrevious(utils::BackgroundTask& copy, const std::string& defaultPackName,
                          const std::string& previousDefaultPack) {
  if (utils::Error err = copy.Wait())
    utils::HandleErrorAndExit(utils::Format("unable to copy file '%v' to '%v'", defaultPackName, previousDefaultPack),
                              err);
}

// Brings the unpacked distribution up to the end of the listed updates. A copy
// of the distribution still under way is waited for after the downloads and
// before the first update is installed.
void applyListed(const config::InPlaceConfig& cfg, const UpdatesInfoResult& listed, bool loud,
                 const std::function<void()>& beforeInstalling = [] {}) {
  downloadMissingUpdates(listed.required, listed.platformName, listed.platformVersion, pathToUpdatesInPlaceHome,
                         loud);
  beforeInstalling();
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

  // The verified pristine zip is unpacked where it lies: a copy of it in the work
  // directory would only be read once and deleted.
  std::string distributionZip = productInHome;
  if (utils::IsFileExist(productInHome)) {
    // A distribution fetched and checked moments ago by the registration is not
    // read a second time.
    if (!product::DistributionVerifiedThisRun(productInHome, productEle.DefaultMd5) &&
        !utils::IsMD5Equal(productInHome, productEle.DefaultMd5))
      utils::HandleErrorAndExit(utils::Format("your product distribution '%v' contains local modifications. MD5 check "
                                              "failed.\nPlease use the original product distribution.",
                                              productInHome));
  } else {
    utils::PrintMessage(utils::Format("Product '%v' not found in orvex-update directory...\n", productEle.Pattern));
    product::DownloadVanilla(cfg, productEle.Pattern);
    distributionZip = productInUUIDDir;
  }

  if (utils::Error err = file::Unzip(distributionZip, pathToUUIDDir))
    utils::HandleErrorAndExit("unable to unzip file", err);
  utils::DeleteFileIfExists(productInUUIDDir);

  // The previous distribution is the updated one as it stands before the updates
  // to merge are installed: the pristine tree on a first run, else that tree
  // brought up to the last merged update.
  UpdatesInfoResult toMerge;
  if (lastAppliedUpdateTimestamp == -1) {
    auto copy = startCopyToPrevious(defaultPackName, previousDefaultPack);
    toMerge = getUpdatesInfo(productEle.Name, productEle.Version, cfg.Channel, -1, userGivenTimestamp);
    if (toMerge.required.UpdatesList.empty()) utils::HandleUnableToConnectErrorAndExit();
    applyListed(cfg, toMerge, true, [&] { finishCopyToPrevious(copy, defaultPackName, previousDefaultPack); });
  } else {
    UpdatesInfoResult merged =
        getUpdatesInfo(productEle.Name, productEle.Version, cfg.Channel, -1, lastAppliedUpdateTimestamp);
    if (!merged.required.UpdatesList.empty()) {
      utils::PrintMessage("Downloading update(s) needed to merge files...", "\n");
      applyListed(cfg, merged, false);
      utils::PrintMessage("Successfully downloaded the update(s) needed to merge files.", "\n");
    }
    auto copy = startCopyToPrevious(defaultPackName, previousDefaultPack);
    toMerge = getUpdatesInfo(productEle.Name, productEle.Version, cfg.Channel, lastAppliedUpdateTimestamp,
                             userGivenTimestamp);
    if (toMerge.required.UpdatesList.empty()) utils::HandleUnableToConnectErrorAndExit();
    applyListed(cfg, toMerge, true, [&] { finishCopyToPrevious(copy, defaultPackName, previousDefaultPack); });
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

  // The work trees are no longer read: they are deleted while the service is asked
  // for the reports and the licence text.
  utils::BackgroundTask deleteWorkDir([=] { return utils::RemoveTree(pathToUUIDDir); });

  // The reports write the update log first, which records the merge; only then is the
  // service asked for anything more (the summary, the licence text), so that a service
  // failure now cannot leave the merged product at its old level, where the next run
  // would merge the same updates again.
  GenerateReports(cfg, lastAppliedUpdateTimestamp, endLevel, repo, toMerge.required);
  updateLicenseToEULA(cfg.ActiveProdDir);
  utils::DeleteDirectories(config::BackupConfigDir(cfg));
  utils::DeleteDirectories(config::UpdatesTmpDir(cfg));
  utils::Logln(std::string("Deleting from dir :") + pathToUUIDDir);
  if (auto err = deleteWorkDir.Wait())
    utils::HandleErrorAndExit(
        utils::Format("unable to delete the file, '%v'. Please delete the file manually.", pathToUUIDDir), err);
}

}  // namespace update
