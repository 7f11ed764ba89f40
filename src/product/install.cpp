/*
 * Applies an update's removals, additions and modifications to a distribution directory, in that
 * order, and records each changed path in a sorted list of the build summary so later updates of
 * the same build can tell first changes from repeats. Additions and modifications go through a
 * Transfer, which copies each file or, for a scratch update, moves it at its last listing. Paths
 * are checked for symbolic links below their base before being read, removed or written, and text
 * files are sniffed in the update's tree before transfer. Failures end the run through
 * failApplying or HandleErrorAndExit.
 */
#include "product/install.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <vector>

#include "config/settings.h"
#include "mime/text.h"
#include "update/safety.h"
#include "utils/copy.h"
#include "utils/fileops.h"
#include "utils/nolink.h"
#include "utils/paths.h"

namespace product {

namespace {

// Text files whose path contains this are never recorded in UpdatedTextFiles or backed up.
constexpr const char* deploymentDir = "repository/deployment";

bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// Any answer of the file system other than "does not exist" counts as
// existing; a link counts as itself, whatever it points at.
bool lexists(const std::string& path) {
  struct stat st;
  if (::lstat(path.c_str(), &st) == 0) return true;
  // A failed lstat with, say, EACCES still counts as existing, so the removal is attempted and its
  // failure ends the run rather than the file being skipped.
  return errno != ENOENT && errno != ENOTDIR;
}

// Removes one file, link or empty directory.
utils::Error removeOne(const std::string& path) {
  struct stat st;
  // If lstat fails the path is treated as a non-directory and unlinked, and that failure is
  // reported with its errno.
  const bool isDir = ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
  if ((isDir ? ::rmdir(path.c_str()) : ::unlink(path.c_str())) != 0) return utils::OsError("remove", path, errno);
  return std::nullopt;
}

bool isRecorded(const std::vector<std::string>& sorted, const std::string& f) {
  return std::binary_search(sorted.begin(), sorted.end(), f);
}

// Appends what one handler recorded and restores the order its lookups need.
void appendSorted(std::vector<std::string>& list, const std::vector<std::string>& recorded) {
  list.insert(list.end(), recorded.begin(), recorded.end());
  std::sort(list.begin(), list.end());
}

[[noreturn]] void failApplying(const std::string& f, const utils::Error& err, const std::string& path) {
  utils::HandleError("error when applying updates");
  // When the path is absent the cause shown is that the file is missing from the update, whatever
  // the error said.
  const std::string cause = lexists(path) ? err.value_or("") : "File not found in update.";
  utils::Logln(utils::Format("unable to process update file '%v': %v", f, cause));
  utils::HandleErrorAndExit("if you continue to have this problem, please report to Orvex at " +
                            config::Settings().supportURL);
}

bool updateFileIsText(const std::string& f, const std::string& baseDir) {
  const std::string src = utils::JoinPath(baseDir, f);
  // The link check comes before sniffing so no link inside the update's tree is followed; the
  // update's copy is read here, before a transfer can move it away.
  utils::RequireNoLinkBelow(baseDir, f, true);
  auto [text, err] = isText(src);
  if (err) failApplying(f, err, src);
  return text;
}

void copyOrFail(const std::string& f, const std::string& srcBase, const std::string& targetBase) {
  if (auto err = copyFileToDirectory(f, srcBase, targetBase)) failApplying(f, err, utils::JoinPath(srcBase, f));
}

// How the update's files reach the distribution: copied, or, when the unpacked
// update is scratch, moved by their last listing (a file listed twice is
// copied the first time, so that the second finds it).
class Transfer {
 public:
  Transfer() = default;
  // Counts each path's listings over added then updated files, the order addFiles and updateFiles
  // consume them; a path both added and modified counts 2, so the addition copies it (2 to 1) and
  // the modification moves it (1 to 0).
  explicit Transfer(const UpdateDescriptor& uDesc) : consume_(true) {
    for (const auto* list : {&uDesc.addedFiles, &uDesc.updatedFiles})
      for (const auto& f : *list) ++uses_[f];
  }

  void operator()(const std::string& f, const std::string& srcBase, const std::string& targetBase) {
    // Without consume_ every call copies; with it only the call that brings the count to zero
    // moves.
    if (!consume_ || --uses_[f] > 0) return copyOrFail(f, srcBase, targetBase);
    if (auto err = moveFileToDirectory(f, srcBase, targetBase)) failApplying(f, err, utils::JoinPath(srcBase, f));
  }

 private:
  bool consume_ = false;
  std::map<std::string, int> uses_;
};

void addFiles(const UpdateDescriptor& uDesc, UpdateSummary& uSummary, const std::string& productHome,
              Transfer& transfer);
void updateFiles(const UpdateDescriptor& uDesc, UpdateSummary& uSummary, const std::string& productHome,
                 Transfer& transfer);

}  // namespace

void InstallUpdateMini(const UpdateDescriptor& uDesc, UpdateSummary& uSummary, const std::string& productHome,
                       bool consumeUpdate) {
  // All three lists are checked before any file is touched.
  update::RequireSafeFileList(uDesc.UpdateNumber, uDesc.removedFiles);
  update::RequireSafeFileList(uDesc.UpdateNumber, uDesc.addedFiles);
  update::RequireSafeFileList(uDesc.UpdateNumber, uDesc.updatedFiles);
  Transfer transfer = consumeUpdate ? Transfer(uDesc) : Transfer();
  handleDeletedFiles(uDesc, uSummary, productHome);
  addFiles(uDesc, uSummary, productHome, transfer);
  updateFiles(uDesc, uSummary, productHome, transfer);
}

void handleDeletedFiles(const UpdateDescriptor& uDesc, UpdateSummary& uSummary, const std::string& productHome) {
  for (const auto& listed : uDesc.removedFiles) {
    std::string f = listed;
    std::string target = utils::JoinPath(productHome, f);
    // Only an absent .jar path outside any path containing "plugins" is resolved by its name stem;
    // the resolved path is what gets removed and recorded.
    if (contains(target, ".jar") && !contains(target, "plugins") && !lexists(target)) {
      f = getExactFilePath(productHome, f);
      target = utils::JoinPath(productHome, f);
    }
    if (lexists(target)) {
      utils::RequireNoLinkBelow(productHome, f, false);
      if (auto err = removeOne(target))
        utils::HandleErrorAndExit(utils::Format("unable to delete the file as adviced in the update '%v'", target), err);
    }
    // The path is recorded even when nothing existed to remove.
    uSummary.RemovedFiles.push_back(f);
  }
}

void handleAddedFiles(const UpdateDescriptor& uDesc, UpdateSummary& uSummary, const std::string& productHome) {
  Transfer copy;
  addFiles(uDesc, uSummary, productHome, copy);
}

void handleUpdated(const UpdateDescriptor& uDesc, UpdateSummary& uSummary, const std::string& productHome) {
  Transfer copy;
  updateFiles(uDesc, uSummary, productHome, copy);
}

namespace {

void addFiles(const UpdateDescriptor& uDesc, UpdateSummary& uSummary, const std::string& productHome,
              Transfer& transfer) {
  std::vector<std::string> recorded;
  for (const auto& f : uDesc.addedFiles) {
    const std::string target = utils::JoinPath(productHome, f);
    // A path an earlier update of the build already added is removed first when present, before
    // the new file is transferred in.
    if (isRecorded(uSummary.AddedFiles, f) && utils::IsFileExist(target)) {
      utils::RequireNoLinkBelow(productHome, f, false);
      if (auto err = removeOne(target))
        utils::HandleErrorAndExit(
            utils::Format("unable to delete existing file inorder to add the new file '%v'", target), err);
    }
    recorded.push_back(f);
    // Sniffing must precede the transfer, which may move the source away; text files map to
    // BackupConfFDir.
    if (updateFileIsText(f, uDesc.UpdateBaseDir) && !contains(f, deploymentDir))
      uSummary.UpdatedTextFiles[f] = uSummary.BackupConfFDir;
    transfer(f, uDesc.UpdateBaseDir, productHome);
  }
  // The lookups above see only earlier updates' entries; this update's paths join the sorted list
  // after the loop.
  appendSorted(uSummary.AddedFiles, recorded);
}

void updateFiles(const UpdateDescriptor& uDesc, UpdateSummary& uSummary, const std::string& productHome,
                 Transfer& transfer) {
  std::vector<std::string> recorded;
  for (const auto& f : uDesc.updatedFiles) {
    // Only a path's first modification within the build is recorded and backed up; a path this
    // update also added is already in AddedFiles, since addFiles ran first, so it is neither.
    if (!isRecorded(uSummary.AddedFiles, f) && !isRecorded(uSummary.UpdatedFiles, f)) {
      recorded.push_back(f);
      const bool text = updateFileIsText(f, uDesc.UpdateBaseDir);
      if (text && !contains(f, deploymentDir) && utils::IsFileExist(utils::JoinPath(productHome, f))) {
        // The working copy is saved to BackupConfFDir before the transfer below overwrites it.
        copyOrFail(f, productHome, uSummary.BackupConfFDir);
        uSummary.UpdatedTextFiles[f] = uSummary.BackupConfFDir;
      }
    }
    transfer(f, uDesc.UpdateBaseDir, productHome);
  }
  appendSorted(uSummary.UpdatedFiles, recorded);
}

// The checks both transfers share; the target's directory is made.
std::pair<std::string, std::string> preparedPaths(const std::string& srcFile, const std::string& srcBase,
                                                  const std::string& targetBase) {
  const std::string source = utils::JoinPath(srcBase, srcFile);
  const std::string target = utils::JoinPath(targetBase, srcFile);
  // The source is read as it lies in its own tree, and the target's
  // directories are made inside the target tree: neither follows a link out.
  // A link at the target itself is replaced.
  utils::RequireNoLinkBelow(srcBase, srcFile, true);
  utils::RequireNoLinkBelow(targetBase, srcFile, false);
  // The target's directories are made only after both link checks pass.
  utils::CreateDirIfNotExists(utils::DirName(target));
  return {source, target};
}

}  // namespace

utils::Error copyFileToDirectory(const std::string& srcFile, const std::string& srcBase,
                                 const std::string& targetBase) {
  const auto [source, target] = preparedPaths(srcFile, srcBase, targetBase);
  return utils::CopyFile(source, target);
}

utils::Error moveFileToDirectory(const std::string& srcFile, const std::string& srcBase,
                                 const std::string& targetBase) {
  const auto [source, target] = preparedPaths(srcFile, srcBase, targetBase);
  return utils::MoveFile(source, target);
}

std::pair<bool, utils::Error> isText(const std::string& path) {
  mime::TextTest t = mime::IsTextFile(path);
  // The sniff result is dropped on error, so an unreadable file reads as not text.
  if (t.error) return {false, t.error};
  return {t.text, std::nullopt};
}

std::string getExactFilePath(const std::string& productDir, const std::string& relPath) {
  const std::string name = utils::BaseName(relPath);
  // For "lib/foo-1.2.jar" the name "foo-1.2.jar" is cut at its last "-", giving stem "foo"; "_" is
  // tried only when there is no "-".
  size_t cut = name.rfind('-');
  if (cut == std::string::npos) cut = name.rfind('_');
  if (cut == std::string::npos) return relPath;
  const std::string stem = name.substr(0, cut);

  const std::string dirPart = utils::DirName(relPath);
  const auto dirPath = utils::TryJoinPath(productDir, {dirPart});
  if (!dirPath) return relPath;
  DIR* dir = ::opendir(dirPath->c_str());
  if (!dir) return relPath;
  std::string result = stem;
  // Entries come in readdir's order and the first name beginning with the stem wins, such as
  // "foo-1.3.jar", giving "lib/foo-1.3.jar"; with no match the stem alone is used, as "lib/foo".
  while (struct dirent* ent = ::readdir(dir)) {
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    if (std::string_view(ent->d_name).starts_with(stem)) {
      result = ent->d_name;
      break;
    }
  }
  ::closedir(dir);
  // A DirName of "." means relPath has no directory, so the bare name is returned.
  return dirPart == "." ? result : dirPart + "/" + result;
}

}  // namespace product
