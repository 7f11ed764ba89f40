#include "update/diff.h"

#include "mime/magicmime.h"
#include "product/install.h"
#include "update/engine.h"
#include "update/safety.h"
#include "update/textmime.h"
#include "update/unpack.h"
#include "utils/fileops.h"
#include "utils/messages.h"
#include "utils/paths.h"

namespace update {

namespace {

bool endsWith(const std::string& s, const char* suffix) { return s.ends_with(suffix); }
bool has(const std::string& s, const char* part) { return s.find(part) != std::string::npos; }

// A library archive is versioned in its name; plugins are not.
bool isLibraryArchive(const std::string& f) { return has(f, ".jar") && !has(f, "plugins"); }

void dropAt(std::vector<std::string>& list, int index) { list.erase(list.begin() + index); }

void dropValue(std::vector<std::string>& list, const std::string& value) {
  auto [index, found] = contains(list, value);
  if (found) dropAt(list, index);
}

// The active product's copy decides whether a modified file is merged as text.
std::string activeCopyMime(const std::string& path) {
  try {
    return mime::DetectFileMime(path);
  } catch (const mime::MagicUnavailable& e) {
    utils::HandleErrorAndExit(utils::Format("unable to detect the content type of '%v'", path), e.what());
  }
}

void classifyUpdatedFiles(const std::vector<std::string>& updated, const std::string& activePack) {
  for (const auto& f : updated) {
    if (endsWith(f, ".war")) {
      updatedWarFiles.push_back(f);
    } else if (endsWith(f, ".jks")) {
      // The product's keystore holds the user's keys; it is never replaced.
      utils::Logln(utils::Format("update detected for %v. ", f));
    } else if (matchMime(activeCopyMime(utils::JoinPath(activePack, f)))) {
      updatedNonBinaryFiles.push_back(f);
    } else if (has(f, "update_windows.exe")) {
      // The tool replaces its own executable by itself.
      utils::Logln(utils::Format("update detected for %v.  ", "update_windows.exe"));
    } else {
      updatedBinaryFiles.push_back(f);
    }
  }
}

}  // namespace

std::pair<int, bool> contains(const std::vector<std::string>& list, const std::string& value) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i] == value) return {int(i), true};
  }
  return {-1, false};
}

std::string getExactFileFromList(const std::vector<std::string>& fileList, const std::string& filePath) {
  const std::string name = utils::BaseName(filePath);
  const size_t cut = name.rfind('-');
  if (cut == std::string::npos) return "";
  const std::string stem = name.substr(0, cut);
  for (const auto& entry : fileList) {
    if (utils::BaseName(entry).starts_with(stem)) return entry;
  }
  return "";
}

const product::UpdateSummaryInPlace& GetUpdateSummary(const std::string& plName, const std::string& plVersion,
                                                      const std::string& talvekHomePath,
                                                      const std::string& activePack,
                                                      const UpdatesInfo& updateInfo) {
  (void)plName;
  (void)plVersion;
  return GetUpdateSummaryOf([&] { return utils::IsFileExist(talvekHomePath); }, activePack, updateInfo);
}

const product::UpdateSummaryInPlace& GetUpdateSummaryOf(const std::function<bool()>& hasTalvekHome,
                                                        const std::string& activePack, const UpdatesInfo& updateInfo) {
  RequireSafeUpdate(updateInfo);
  auto& account = product::InPlaceUpdateSummary;
  if (!hasTalvekHome())
    utils::Logf("Cannot find talvek.home in the update file: %v.\n", updateInfo.UpdateNo);

  for (const auto& f : updateInfo.ValidAddedFiles) {
    if (contains(account.AddedFiles, f).second) continue;
    dropValue(account.RemovedFiles, f);
    account.AddedFiles.push_back(f);
  }

  for (const auto& listed : updateInfo.ValidRemovedFiles) {
    std::string f = listed;
    const auto [added, wasAdded] = contains(account.AddedFiles, f);
    const bool wasRemoved = contains(account.RemovedFiles, f).second;
    if (utils::IsFileExist(utils::JoinPath(activePack, f))) {
      if (wasRemoved && isLibraryArchive(f)) {
        // An earlier update of the run added a newer version of this
        // library, which must not be added now.
        const std::string newer = getExactFileFromList(account.AddedFiles, f);
        if (!newer.empty()) dropValue(account.AddedFiles, newer);
      }
    } else if (isLibraryArchive(f)) {
      // Remove the version the active product really holds.
      f = product::getExactFilePath(activePack, f);
    }

    if (auto [index, found] = contains(account.UpdatedFiles, f); found) {
      dropAt(account.UpdatedFiles, index);
      account.RemovedFiles.push_back(f);
    } else if (wasAdded) {
      dropAt(account.AddedFiles, added);  // it came and went within the run
    } else if (!wasRemoved) {
      // A path is never both added and removed: the version lookup may name
      // a file that an earlier update of the run added.
      dropValue(account.AddedFiles, f);
      account.RemovedFiles.push_back(f);
    }
  }

  for (const auto& f : updateInfo.ValidModifiedFiles) {
    if (!contains(account.UpdatedFiles, f).second && !contains(account.AddedFiles, f).second)
      account.UpdatedFiles.push_back(f);
  }
  return account;
}

void createDiff(const utils::UpdateResponse& updateResp, const std::vector<UpdatesInfo>& updatesList,
                const std::string& activePack) {
  // Whatever the service named must be sound before any of it is looked at.
  RequireSafeListing(updateResp, updatesList);

  product::InPlaceUpdateSummary = {};
  for (const auto& entry : updateResp.UpdatesList) {
    utils::Logf("\nProcessing update %v.\n", entry.Filename);
    auto info = getUpdateInfo(updatesList, entry.UpdateNo);
    if (!info)
      utils::HandleErrorAndExit(
          utils::Format("given update information cannot be found in the update list '%v'", entry.UpdateNo));
    // Every update listed here was unpacked and installed into the updated
    // distribution earlier in the run; only its base directory matters now.
    GetUpdateSummaryOf(
        [&] { return updateHasBaseDir(entry.Filename, updateResp.PlatformName, updateResp.PlatformVersion); },
        activePack, *info);
  }

  const auto& account = product::InPlaceUpdateSummary;
  addedFiles = account.AddedFiles;
  removedFiles = account.RemovedFiles;
  classifyUpdatedFiles(account.UpdatedFiles, activePack);
}

}  // namespace update
