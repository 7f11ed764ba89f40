/*
 * Finds and unpacks one update archive in the update cache, deriving every path from inPlaceConfig
 * and the platform name and version. Both unzipUpdate and updateHasBaseDir check the archive name
 * first, so the four-character cut of the stem is only made on names that RequireSafeArchiveName
 * accepted.
 */
#include "update/unpack.h"

#include "config/config.h"
#include "config/layout.h"
#include "update/safety.h"
#include "utils/archive.h"
#include "utils/fileops.h"
#include "utils/messages.h"
#include "utils/paths.h"

namespace update {

std::string unzipUpdate(const std::string& updateName, const std::string& plName, const std::string& plVersion) {
  RequireSafeArchiveName(updateName);
  const auto& c = config::inPlaceConfig;
  const std::string archive = utils::JoinPath(config::UpdateCacheDir(c, plName, plVersion), updateName);
  const std::string target = config::UnpackedUpdateDir(c, plName, plVersion, updateName);
  // For "u12.zip" this is <target>/u12/talvek.home; the last four characters are cut whatever they
  // are.
  const std::string baseDir = utils::JoinPath(target, updateName.substr(0, updateName.size() - 4), "talvek.home");

  utils::Logf("Unzipping update file %v to a temporary directory %v.\n", archive, target);
  if (auto err = utils::UnzipFile(archive, target))
    utils::HandleErrorAndExit(utils::Format("unable to unzip file '%v'", archive), err);
  return baseDir;
}

bool updateHasBaseDir(const std::string& updateName, const std::string& plName, const std::string& plVersion) {
  RequireSafeArchiveName(updateName);
  const auto& c = config::inPlaceConfig;
  const std::string archive = utils::JoinPath(config::UpdateCacheDir(c, plName, plVersion), updateName);
  // Unpacking makes the folder for an entry of that name or for any entry below it.
  const std::string base = updateName.substr(0, updateName.size() - 4) + "/talvek.home";
  bool found = false;
  const utils::Error err = utils::ForEachArchiveEntry(archive, [&](const std::string& name) {
    const std::string clean = utils::CleanPath(name);
    // After cleaning, this matches the base directory itself or anything below it; the callback
    // returns false once a match is found.
    found = clean == base || clean.starts_with(base + "/");
    return !found;
  });
  // When the entry listing fails, the archive is unpacked after all and the returned directory is
  // tested on disk.
  if (err) return utils::IsFileExist(unzipUpdate(updateName, plName, plVersion));
  return found;
}

std::optional<UpdatesInfo> getUpdateInfo(const std::vector<UpdatesInfo>& updatesList,
                                         const std::string& updateNumber) {
  for (const auto& entry : updatesList) {
    if (entry.UpdateNo == updateNumber) return entry;
  }
  return std::nullopt;
}

}  // namespace update
