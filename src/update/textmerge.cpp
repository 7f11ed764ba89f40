/*
 * Merges a vendor's change to one text file into the user's copy. updateTextFiles reads the
 * user's, previous and updated copies and asks checkIfPatchApply whether to merge or just replace.
 * To merge, it builds a patch from old to updated with createPatch and applies it to the user's
 * text with applyPatch. Both read the shared dmpSettings at call time, so the matching mode must
 * be set before the first merge. A full apply writes the merged text; any failing hunk leaves the
 * user's file alone, copies .old and .updated beside it and records the conflict, and for a web
 * archive entry also marks the archive in failedWar.
 */
#include "update/textmerge.h"

#include <sys/stat.h>

#include <cerrno>
#include <stdexcept>

#include "dmp/patch_text.h"
#include "dmp/text_patch.h"
#include "update/engine.h"
#include "update/workfiles.h"
#include "utils/confine.h"
#include "utils/copy.h"
#include "utils/fileops.h"
#include "utils/hash.h"
#include "utils/messages.h"
#include "utils/paths.h"

namespace update {

// Default-constructed, so it holds the library's defaults until UseExactMatching changes three of
// its fields; every patch made or applied here reads it.
dmp::Settings dmpSettings;

namespace {

// In bytes; the test below is "<=", so a file of exactly 1048576 bytes still counts as small.
constexpr int64_t mergeSizeLimit = 1048576;  // 1 MiB

// Copies one version of a conflicting file beside the user's file.
void writeSideFile(const std::string& workingPack, const std::string& source, const std::string& destination) {
  // A failed copy ends the run, so a conflict is only put into the record after both side files
  // exist.
  if (auto err = copyIntoProduct(workingPack, source, destination))
    utils::HandleErrorAndExit(utils::Format("unable to copy file '%v' to '%v'", source, destination), err);
}

}  // namespace

// Only these three fields change; every other field keeps its current value, so calling this after
// UsePublishedDefaults gives the defaults plus exact matching.
void UseExactMatching() {
  dmpSettings.MatchThreshold = 0.0;
  dmpSettings.MatchDistance = 0;
  dmpSettings.PatchDeleteThreshold = 0.0;
}

// Replaces the whole struct, which also undoes the fields UseExactMatching set.
void UsePublishedDefaults() { dmpSettings = dmp::Settings{}; }

// Leading separators are dropped after cleaning, so "/webapps/app" and "webapps/app" give the same
// identity "webapps/app"; a path that is only separators after cleaning gives the empty string.
std::string WarIdentity(const std::string& warDirectory) {
  std::string id = utils::CleanPath(warDirectory);
  size_t start = id.find_first_not_of('/');
  return start == std::string::npos ? std::string() : id.substr(start);
}

// stat follows links, so this is the size of a link's target; any failure, such as a missing file,
// ends the run with the errno.
int64_t getFileSize(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) utils::HandleErrorAndExit("unable to get file stats", utils::OsError("stat", path, errno));
  return int64_t(st.st_size);
}

bool checkIfPatchApply(const std::string& targetNonBinaryFile, const std::string& oldNonBinaryFile,
                       const std::string& updatedNonBinaryFile) {
  // Replacement is chosen only when all three files exceed 1 MiB and the user's MD5 equals the old
  // one's. For example, a 2 MiB user file, a 2 MiB old file and a 500 KiB updated file still
  // merge. When no previous copy exists, the caller passes the user's file as old, so large files
  // are then always replaced.
  if (getFileSize(targetNonBinaryFile) <= mergeSizeLimit || getFileSize(oldNonBinaryFile) <= mergeSizeLimit ||
      getFileSize(updatedNonBinaryFile) <= mergeSizeLimit)
    return true;
  // Large files the user has not changed are simply replaced: a character
  // diff of them would take long and gain nothing.
  return utils::CalculateMD5(oldNonBinaryFile) != utils::CalculateMD5(targetNonBinaryFile);
}

std::string createPatch(const std::string& oldFile, const std::string& updatedFile, dmp::Encoding encoding) {
  // A character diff, without the line-mode speed-up, so that a patch carries
  // only the characters the vendor changed and their close context.
  return dmp::MakeTextPatch(dmpSettings, oldFile, updatedFile, encoding);
}

std::string createPatch(const std::string& oldFile, const std::string& updatedFile) {
  return createPatch(oldFile, updatedFile, dmp::EncodingFor({oldFile, updatedFile}));
}

std::pair<std::string, std::vector<bool>> applyPatch(const std::string& patch, const std::string& text,
                                                     dmp::Encoding encoding) {
  // Both failure types end the run with the same message, passing on the library's text as the
  // detail.
  try {
    dmp::TextPatchResult result = dmp::ApplyTextPatch(dmpSettings, patch, text, encoding);
    return {std::move(result.text), std::move(result.applied)};
  } catch (const dmp::PatchTextError& e) {
    utils::HandleErrorAndExit("unable to apply patch", std::string(e.what()));
  } catch (const std::invalid_argument& e) {
    utils::HandleErrorAndExit("unable to apply patch", std::string(e.what()));
  }
}

std::pair<std::string, std::vector<bool>> applyPatch(const std::string& patch, const std::string& text) {
  // The encoding is picked from the user's text alone, so it can differ from the one the patch was
  // made with; updateTextFiles avoids this by passing one encoding for all three texts.
  return applyPatch(patch, text, dmp::EncodingFor({text}));
}

void updateTextFiles(const std::string& workingPack, const std::string& fileName, FailedUpdate& failedUpdate,
                     bool isWar, const std::string& pathToWar) {
  utils::Logf("Updating text file file %v:\n", fileName);
  // The same change-set path is looked up in three trees: the working product, and the updated and
  // previous distributions.
  const std::string target = utils::JoinPath(workingPack, fileName);
  const std::string updated = utils::JoinPath(updatedProduct, fileName);
  const std::string candidateOld = utils::JoinPath(oldProduct, fileName);

  // Only under productNameRuleApplies is a file missing from the working product skipped;
  // otherwise the read below is attempted anyway.
  if (productNameRuleApplies() && !utils::IsFileExist(target)) {
    utils::Logf("Modified file %v does not exist in product. Skipping.\n", target);
    return;
  }

  // The three versions live only in this scope: one file's texts at a time.
  const std::string modifiedText = utils::ReadFile(target);
  utils::Logf("Modified file: %v\n", target);
  std::string oldPath = target;
  std::string oldText;
  // Without a previous copy the user's text stands in for the old one. The patch then turns the
  // user's text into the updated text, so a full apply amounts to taking the vendor's version.
  if (utils::IsFileExist(candidateOld)) {
    oldPath = candidateOld;
    oldText = utils::ReadFile(candidateOld);
  } else {
    oldText = modifiedText;
  }
  utils::Logf("Old file: %v\n", oldPath);
  const std::string updatedText = utils::ReadFile(updated);
  utils::Logf("Updated file: %v\n\n", updated);

  // Removing first means a link at the target is itself removed rather than written through. A
  // file replaced this way is not listed in mergeSuccessFileList.
  if (!checkIfPatchApply(target, oldPath, updated)) {
    if (auto err = removeInProduct(workingPack, target))
      utils::HandleErrorAndExit(utils::Format("unable to delete file. %v", target), err);
    if (auto err = copyIntoProduct(workingPack, updated, target))
      utils::HandleErrorAndExit(utils::Format("unable to copy file '%v' to '%v'", updated, target), err);
    return;
  }

  // A file that is not valid UTF-8 (Latin-1, say) is merged byte by byte, all
  // three versions alike, so that no byte outside the vendor's change is altered.
  const dmp::Encoding encoding = dmp::EncodingFor({modifiedText, oldText, updatedText});
  const std::string patch = createPatch(oldText, updatedText, encoding);
  auto [merged, results] = applyPatch(patch, modifiedText, encoding);

  // Every hunk must apply; an empty result list, as from a patch with no hunks, counts as applied.
  bool applied = true;
  for (bool ok : results) applied = applied && ok;
  if (applied) {
    // The write goes through WriteFile rather than workfiles, so the target is confined here
    // before the merged text replaces it with mode 0644.
    utils::EnsureConfined(workingPack, target, utils::Change::Write);
    utils::WriteFile(target, merged, 0644);
    mergeSuccessFileList.push_back(target);
    return;
  }

  // The side files sit next to the user's file, so "conf/app.xml" gets "conf/app.xml.old",
  // ".updated" and ".final"; only the first two are written here.
  const std::string oldSide = utils::JoinPath(workingPack, fileName + ".old");
  const std::string updatedSide = utils::JoinPath(workingPack, fileName + ".updated");
  const std::string finalSide = utils::JoinPath(workingPack, fileName + ".final");
  writeSideFile(workingPack, oldPath, oldSide);
  writeSideFile(workingPack, updated, updatedSide);
  // Keyed by change-set path, so a second conflict for the same fileName replaces the earlier
  // entry.
  failedUpdate.PatchFileMap[fileName] = patchFile{oldSide, updatedSide, finalSide};
  // The linear search keeps failedWar free of duplicates; packWarFiles builds the same identity
  // from the archive path to find it.
  if (isWar) {
    const std::string id = WarIdentity(pathToWar);
    bool known = false;
    for (const auto& war : failedWar) known = known || war == id;
    if (!known) failedWar.push_back(id);
  }
}

}  // namespace update
