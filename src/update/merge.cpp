/*
 * Applies an update's change set to a working product tree, which is the active product or, in a
 * dry run, a copy of it in the temp repo. ApplyUpdatesToProd stores the product names in shared
 * state and computes the diff against the active product. It then calls applyChanges, which
 * removes, adds and replaces files, merges web archives and text files, and collects failures in
 * one conflict record. The file lists walked here are shared state that the code only reads after
 * createDiff and analyseWarFiles have run, except that addFiles appends to updatedNonBinaryFiles.
 * Conflicts are written to the conflicts file and counted.
 */
#include "update/merge.h"

#include "config/config.h"
#include "config/layout.h"
#include "mime/magicmime.h"
#include "product/options.h"
#include "update/conflicts.h"
#include "update/details.h"
#include "update/diff.h"
#include "update/engine.h"
#include "update/textmerge.h"
#include "update/textmime.h"
#include "update/war.h"
#include "update/workfiles.h"
#include "utils/confine.h"
#include "utils/copy.h"
#include "utils/fileops.h"
#include "utils/messages.h"
#include "utils/paths.h"

namespace update {

namespace {

// True when any of ".jar", ".war" or ".zip" occurs anywhere in the path, not only at its end, so
// "lib/x.jar.bak" also counts.
bool mentionsArchive(const std::string& path) {
  for (const char* kind : {".jar", ".war", ".zip"})
    if (path.find(kind) != std::string::npos) return true;
  return false;
}

// The working product's copy of an added file decides whether it is merged as text.
bool isTextInProduct(const std::string& path) {
  // matchMime decides from the detected type; when the detection library is unavailable, the run
  // ends with the path in the message.
  try {
    return matchMime(mime::DetectFileMime(path));
  } catch (const mime::MagicUnavailable& e) {
    utils::HandleErrorAndExit(utils::Format("unable to detect the content type of '%v'", path), e.what());
  }
}

// Any copy error ends the run, naming both paths.
void copyOrExit(const std::string& workingPack, const std::string& source, const std::string& destination) {
  if (auto err = copyIntoProduct(workingPack, source, destination))
    utils::HandleErrorAndExit(utils::Format("unable to copy file '%v' to '%v'", source, destination), err);
}

// Directories are only ever made where the path's nearest existing directory
// lies inside the working product.
void makeParentDir(const std::string& workingPack, const std::string& path) {
  utils::EnsureConfined(workingPack, path, utils::Change::Delete);
  // Only the parent of path is created, not path itself.
  utils::CreateDirIfNotExists(utils::DirName(path));
}

// A listed file that is already gone is skipped without a message, so removing it a second time
// does not fail.
void removeFiles(const std::string& workingPack) {
  for (const auto& f : removedFiles) {
    const std::string p = utils::JoinPath(workingPack, f);
    if (!utils::IsFileExist(p)) continue;
    utils::Logf("Removing file %v\n", p);
    if (auto err = removeInProduct(workingPack, p))
      utils::HandleErrorAndExit(utils::Format("unable to delete file. %v", p), err);
  }
}

void addFiles(const std::string& workingPack) {
  // Text files found already present are merged later; the list grows here.
  const std::vector<std::string> toAdd = addedFiles;
  // The loop walks a snapshot, toAdd, and queues files onto updatedNonBinaryFiles while it runs.
  for (const auto& f : toAdd) {
    const std::string p = utils::JoinPath(workingPack, f);
    const std::string src = utils::JoinPath(updatedProduct, f);
    makeParentDir(workingPack, p);
    utils::Logf("Adding file %v\n", p);
    // An existing archive-named file is deleted and copied anew, and an existing text file is left
    // for the three-way merge without being copied. Any other existing file falls through to the
    // copy.
    if (utils::IsFileExist(p)) {
      if (mentionsArchive(p)) {
        utils::PrintMessage(utils::Format("Added file %v already exists, replacing with the latest update", p), "\n");
        utils::EnsureConfined(workingPack, p, utils::Change::Delete);
        utils::DeleteFileIfExists(p);
      } else if (isTextInProduct(p)) {
        // The relative path f is queued, not the joined path p.
        updatedNonBinaryFiles.push_back(f);
        continue;
      }
    }
    copyOrExit(workingPack, src, p);
  }
}

void replaceBinaryFiles(const std::string& workingPack) {
  for (const auto& f : updatedBinaryFiles) {
    const std::string p = utils::JoinPath(workingPack, f);
    const std::string src = utils::JoinPath(updatedProduct, f);
    const bool present = utils::IsFileExist(p);
    // A file missing from the working product is skipped only when productNameRuleApplies() holds;
    // otherwise it is created below.
    if (!present && productNameRuleApplies()) {
      utils::Logf("Modified file %v does not exist in product. Skipping.\n", p);
      continue;
    }
    utils::Logf("Updating binary file %v\n", p);
    if (present) {
      // The old copy is removed before the new one is copied in.
      if (auto err = removeInProduct(workingPack, p))
        utils::HandleErrorAndExit(utils::Format("unable to delete file. %v", p), err);
    } else {
      // A file missing from the product is created, with its directory.
      makeParentDir(workingPack, p);
    }
    copyOrExit(workingPack, src, p);
  }
}

// Strips one trailing ".final", so "conf/a.xml.final" gives "conf/a.xml"; names that are shorter
// or end otherwise are returned unchanged.
std::string withoutFinalEnding(const std::string& finalFile) {
  const std::string ending = ".final";
  if (finalFile.size() >= ending.size() && finalFile.compare(finalFile.size() - ending.size(), ending.size(), ending) == 0)
    return finalFile.substr(0, finalFile.size() - ending.size());
  return finalFile;
}

}  // namespace

int64_t applyChanges(int64_t lastUpdateLevel, int64_t updateEndLevel, const std::string& workingPack) {
  utils::PrintMessage("Merging files...", "\n");
  // addFiles must run before the text merges below, because it appends to the
  // updatedNonBinaryFiles list they walk.
  removeFiles(workingPack);
  addFiles(workingPack);
  replaceBinaryFiles(workingPack);

  FailedUpdate record;
  UseExactMatching();

  // Archive entries are merged before the archives are packed, and both record their failures in
  // record.
  mergeWarEntries(workingPack, record);
  packWarFiles(workingPack, record);

  for (const auto& f : updatedNonBinaryFiles) updateTextFiles(workingPack, f, record, false, "");

  if (!mergeSuccessFileList.empty()) {
    utils::Logln("Merge successful for the following files.");
    for (const auto& path : mergeSuccessFileList) utils::Logln(path);
  }

  // Success depends only on whether record.PatchFileMap is empty, and the count returned is its
  // number of entries.
  if (record.PatchFileMap.empty()) {
    utils::PrintMessage("Successfully completed merging files.\n");
    return 0;
  }
  utils::PrintMessage("Merging files failed.\n", "\n");
  // The levels are stored in the record so that the conflicts file carries the range being merged.
  record.LastAppliedTimestamp = lastUpdateLevel;
  record.UpdateEndLevel = updateEndLevel;
  createAndWriteToConflictFle(config::ConflictsFile(config::inPlaceConfig), record);
  // Each conflict is listed as the file the user is to edit, that is, its final file without
  // ".final".
  for (const auto& [path, entry] : record.PatchFileMap) utils::PrintMessage(withoutFinalEnding(entry.FinalFile), "\n");
  utils::PrintMessage("\n",
                      "Conflicts are found in the above file(s). Please review the above file(s), resolve conflicts, "
                      "and save with '.final' extension. Then, issue the command with the option '--continue'\n");
  return int64_t(record.PatchFileMap.size());
}

int64_t ApplyUpdatesToProd(const utils::UpdateResponse& updateResp, const std::vector<UpdatesInfo>& updatesList,
                           const std::string& previousDefaultPack, const std::string& defaultPack,
                           int64_t lastUpdateLevel, int64_t updateEndLevel, bool dryRun,
                           const std::string& productPackName) {
  // These are shared state; addFiles and replaceBinaryFiles read updatedProduct as the source of
  // every copy.
  productName = productPackName;
  oldProduct = previousDefaultPack;
  updatedProduct = defaultPack;

  const config::InPlaceConfig& cfg = config::inPlaceConfig;
  const std::string activeProduct = cfg.ActiveProdDir;
  createDiff(updateResp, updatesList, activeProduct);

  std::string workingPack = activeProduct;
  // In a dry run the active product is copied to the temp repo, and every change below lands in
  // that copy.
  if (dryRun) {
    const std::string tempRepo = config::TempRepo(cfg);
    if (auto err = utils::CopyDirectory(activeProduct, tempRepo))
      utils::HandleErrorAndExit("unable to simulate dry-run.", err);
    utils::PrintMessage(utils::Format("Commencing dry-run at %v", tempRepo));
    workingPack = tempRepo;
  }

  analyseWarFiles(workingPack);
  if (product::ShowDetails || dryRun) printDetailsOnFileChanges();

  const int64_t conflicts = applyChanges(lastUpdateLevel, updateEndLevel, workingPack);
  // A real run returns the conflict count to its caller.
  if (!dryRun) return conflicts;

  // After a dry run the backup and updates scratch directories are deleted, whatever the outcome.
  utils::DeleteDirectories(config::BackupConfigDir(cfg));
  utils::DeleteDirectories(config::UpdatesTmpDir(cfg));
  if (conflicts != 0) {
    // The copy with its merged and conflict files stays for the user to inspect.
    utils::DeleteFileIfExists(config::ConflictsFile(cfg));
  } else {
    utils::DeleteDirectories(config::WorkDir(cfg));
  }
  // The run ends with ExitOK even when conflicts were found, and the count is only printed.
  utils::PrintMessageAndExitOnCode(utils::ExitOK, utils::Format("Successfully completed dry run with %v conflicts.\n", conflicts));
}

}  // namespace update
