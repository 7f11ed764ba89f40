/*
 * Checks the service's listing before any file is touched. Each update's removed, added and
 * modified paths must be relative paths that stay under a probe root, each archive name must be
 * one plain element, and the scratch path must form from the platform name and version. Any bad
 * value ends the run with a message naming it.
 */
#include "update/safety.h"

#include "config/config.h"
#include "config/layout.h"
#include "update/unpack.h"
#include "utils/messages.h"
#include "utils/paths.h"

namespace update {

bool IsSafeRelativePath(const std::string& rel) {
  if (rel.find('\0') != std::string::npos) return false;
  static const std::string probe = "/root";
  // A path is accepted only when TryJoinPath succeeds and the join differs from the probe itself.
  const auto joined = utils::TryJoinPath(probe, {rel});
  return joined && *joined != probe;
}

void RequireSafeFileList(const std::string& updateNo, const std::vector<std::string>& files) {
  for (const auto& f : files) {
    if (!IsSafeRelativePath(f))
      utils::HandleErrorAndExit(
          utils::Format("illegal path '%v' in the file list of update %v received from Orvex Update", f, updateNo));
  }
}

void RequireSafeUpdate(const UpdatesInfo& info) {
  RequireSafeFileList(info.UpdateNo, info.ValidRemovedFiles);
  RequireSafeFileList(info.UpdateNo, info.ValidAddedFiles);
  RequireSafeFileList(info.UpdateNo, info.ValidModifiedFiles);
}

void RequireSafeArchiveName(const std::string& name) {
  // A plain name has at least four characters, no '/' or NUL, and is neither "." nor "..".
  const bool plain = name.size() >= 4 && name.find('/') == std::string::npos &&
                     name.find('\0') == std::string::npos && name != "." && name != "..";
  // The stem drops the last four characters, so "..zip" gives "." and "...zip" gives "..", and
  // both are refused.
  const std::string stem = plain ? name.substr(0, name.size() - 4) : "";
  if (!plain || stem == "." || stem == "..")
    utils::HandleErrorAndExit(utils::Format("illegal update file name '%v' received from Orvex Update", name));
}

void RequireSafeListing(const utils::UpdateResponse& updateResp, const std::vector<UpdatesInfo>& updatesList) {
  for (const auto& entry : updateResp.UpdatesList) {
    RequireSafeArchiveName(entry.Filename);
    // Forms the scratch path, which refuses platform names and versions that
    // are not one plain element.
    (void)config::UnpackedUpdateDir(config::inPlaceConfig, updateResp.PlatformName, updateResp.PlatformVersion,
                                    entry.Filename);
    // File lists are checked only for listed updates that getUpdateInfo finds in updatesList.
    if (auto info = getUpdateInfo(updatesList, entry.UpdateNo)) RequireSafeUpdate(*info);
  }
}

}  // namespace update
