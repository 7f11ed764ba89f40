/*
 * Applies the listed updates one after another to the working distribution, recording what they
 * change in an UpdateSummary, and finally replaces its licence text. Each entry is looked up in
 * the detailed update list, unpacked, turned into a descriptor and installed by moving its files.
 * Its unpacked directory is deleted before the next entry is handled.
 */
#include "update/build.h"

#include "config/layout.h"
#include "product/descriptor.h"
#include "product/install.h"
#include "product/summary.h"
#include "update/license.h"
#include "update/safety.h"
#include "update/unpack.h"
#include "utils/fileops.h"
#include "utils/messages.h"

namespace update {

void updateDefaultProduct(const config::InPlaceConfig& inPlaceConfig, const utils::UpdateResponse& updateResp,
                          const std::vector<UpdatesInfo>& updatesList, const std::string& pN,
                          const std::string& pV, bool productStatus) {
  if (productStatus) {
    utils::PrintMessage("Installing updates...", "\n");
  } else {
    utils::Logln("Installing updates...");
  }
  utils::Logf("Product file to be updated: %v.\n", pN);

  // Whatever the service named must be sound before the first file changes.
  RequireSafeListing(updateResp, updatesList);

  // Every update of the loop is installed into this one working distribution.
  const std::string productHome = config::UpdatedDist(inPlaceConfig);
  product::UpdateSummary summary;
  summary.BackupConfFDir = config::BackupConfigDir(inPlaceConfig);
  summary.ProductName = pN;
  summary.ProductVersion = pV;
  summary.UpdatesMap = updateResp.UpdatesMap;
  // The latest timestamp comes from the list position given by the map's size: with 3 map entries
  // and 5 listed, it is UpdatesList[2]. The check skips this when the map is empty or larger than
  // the list.
  const size_t last = updateResp.UpdatesMap.size();
  if (last > 0 && last <= updateResp.UpdatesList.size())
    summary.LatestTimestamp = updateResp.UpdatesList[last - 1].Timestamp;
  summary.Channel = inPlaceConfig.Channel;

  for (const auto& entry : updateResp.UpdatesList) {
    utils::Logf("\nProcessing update %v.\n", entry.Filename);
    // A listed update with no detailed record ends the run before anything of it is unpacked.
    auto info = getUpdateInfo(updatesList, entry.UpdateNo);
    if (!info)
      utils::HandleErrorAndExit(
          utils::Format("given update information cannot be found in the update list '%v'", entry.UpdateNo));
    // The directory returned here is passed on as the base directory the descriptor is built from.
    const std::string baseDir = unzipUpdate(entry.Filename, updateResp.PlatformName, updateResp.PlatformVersion);
    const product::UpdateDescriptor descriptor = product::GetUpdateDescriptorPartialUpdatesMini(
        updateResp.PlatformName, updateResp.PlatformVersion, baseDir, *info);
    // The unpacked update is deleted next: its files are moved, not copied.
    product::InstallUpdateMini(descriptor, summary, productHome, true);
    // The directory deleted is resolved from the global config::inPlaceConfig, not from the
    // inPlaceConfig parameter.
    utils::DeleteDirectories(config::UnpackedUpdateDir(config::inPlaceConfig, updateResp.PlatformName,
                                                       updateResp.PlatformVersion, entry.Filename));
  }

  // This runs once, after the last update, so the licence text written here is the final one in
  // the distribution.
  updateLicenseToEULA(productHome);
}

}  // namespace update
