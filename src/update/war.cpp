#include "update/war.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string_view>
#include <vector>

#include "update/engine.h"
#include "update/textmerge.h"
#include "update/workfiles.h"
#include "utils/archive.h"
#include "utils/confine.h"
#include "utils/fileops.h"
#include "utils/hash.h"
#include "utils/paths.h"

namespace update {

std::string fullPathToWar;
std::string extractedModifiedWar;
std::string extractedUpdatedWar;
std::string extractedOldWar;

namespace {

// The archive's directory relative to the product root, as entry changes
// carry it: the previous distribution's copy with that distribution cut off,
// so that it begins with a separator.
std::string pathToWar;

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

bool examinable(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// A product-relative path below dir (which may or may not begin with a
// separator) for an entry path that begins with one; the result begins with a
// separator exactly when dir does.
std::string entryPath(const std::string& dir, const std::string& entry) {
  std::string joined = utils::JoinPath("/", dir, entry);
  if (dir.empty() || dir.front() != '/') joined.erase(0, 1);
  return joined;
}

using Judge = void (*)(const std::string&);

// Walks dir below root in name order, descending into directories where they
// are met and judging every other file except links. A directory that cannot
// be read ends its branch silently.
void walk(const std::string& root, const std::string& dir, Judge judge) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (struct dirent* ent = ::readdir(d)) {
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    names.emplace_back(ent->d_name);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end());
  for (const auto& name : names) {
    const std::string path = utils::JoinPath(dir, name);
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) continue;
    if (S_ISDIR(st.st_mode)) {
      walk(root, path, judge);
    } else {
      judge(path.substr(root.size()));
    }
  }
}

// An archive named just ".war" has no directory of its own: its "unpacked
// directory" would be the folder that holds it, so it is replaced whole.
bool hasOwnDirectory(const std::string& war) { return utils::BaseName(war).size() > 4; }

void walkTree(const std::string& dir, Judge judge) {
  const std::string root = utils::CleanPath(dir);
  walk(root, root, judge);
}

}  // namespace

std::string WarDirectory(const std::string& archivePath) {
  if (archivePath.size() >= 4 && endsWith(archivePath, ".war")) return archivePath.substr(0, archivePath.size() - 4);
  return archivePath;
}

bool isTextWarEntry(const std::string& entry) {
  if (endsWith(entry, "pom.properties") || endsWith(entry, "pom.xml")) return false;
  for (const char* ext : {".jag", ".js", ".jsp", ".xml", ".css", ".html", ".properties"})
    if (endsWith(entry, ext)) return true;
  return false;
}

void analyseUpdatedDeletedFiles(const std::string& entry) {
  const std::string updatedCopy = extractedUpdatedWar + entry;
  if (!examinable(updatedCopy)) {
    removedFiles.push_back(entryPath(pathToWar, entry));
    return;
  }
  if (utils::CalculateMD5(extractedOldWar + entry) == utils::CalculateMD5(updatedCopy)) return;
  warUpdate change{pathToWar, entryPath(pathToWar, entry), isTextWarEntry(entry)};
  utils::Logf("{%v %v %v}\n", change.pathToWar, change.pathToFile, change.isDiffMatch);
  warUpdateFiles.push_back(change);
}

void analyseAddedFiles(const std::string& entry) {
  if (!examinable(extractedOldWar + entry)) addedFiles.push_back(entryPath(fullPathToWar, entry));
}

void analyseOldWar(const std::string& dir) { walkTree(dir, analyseUpdatedDeletedFiles); }

void analyseUpdatedWar(const std::string& dir) { walkTree(dir, analyseAddedFiles); }

void analyseWarFiles(const std::string& activeProduct) {
  for (const auto& war : updatedWarFiles) {
    if (!hasOwnDirectory(war)) {
      updatedBinaryFiles.push_back(war);
      continue;
    }
    fullPathToWar = WarDirectory(war);

    extractedModifiedWar = utils::JoinPath(activeProduct, fullPathToWar);
    // Unpacking writes into the working product: it must land inside it.
    if (!utils::IsFileExist(extractedModifiedWar))
      utils::EnsureConfined(activeProduct, extractedModifiedWar, utils::Change::Write);
    utils::ExtractIfDirDoesntExist(utils::JoinPath(activeProduct, war), extractedModifiedWar);

    extractedUpdatedWar = utils::JoinPath(updatedProduct, fullPathToWar);
    utils::ExtractIfDirDoesntExist(utils::JoinPath(updatedProduct, war), extractedUpdatedWar);

    extractedOldWar = utils::JoinPath(oldProduct, fullPathToWar);
    utils::ExtractIfDirDoesntExist(utils::JoinPath(oldProduct, war), extractedOldWar);

    pathToWar = extractedOldWar.substr(utils::CleanPath(oldProduct).size());
    analyseOldWar(extractedOldWar);
    analyseUpdatedWar(extractedUpdatedWar);
  }
}

void mergeWarEntries(const std::string& workingPack, FailedUpdate& record) {
  for (const auto& change : warUpdateFiles) {
    utils::Logf("Updating war file file %v\n", change.pathToFile);
    if (change.isDiffMatch) {
      updateTextFiles(workingPack, change.pathToFile, record, true, change.pathToWar);
      continue;
    }
    const std::string target = utils::JoinPath(workingPack, change.pathToFile);
    const std::string source = utils::JoinPath(updatedProduct, change.pathToFile);
    if (!utils::IsFileExist(target) && productNameRuleApplies()) {
      utils::Logf("Modified file %v does not exist in product. Skipping.\n", target);
      continue;
    }
    if (auto err = removeInProduct(workingPack, target))
      utils::HandleErrorAndExit(utils::Format("unable to delete file. %v", target), err);
    if (auto err = copyIntoProduct(workingPack, source, target)) utils::HandleErrorAndExit("unable to copy file.", err);
  }
}

void packWarFiles(const std::string& workingPack, FailedUpdate& record) {
  for (const auto& war : updatedWarFiles) {
    if (!hasOwnDirectory(war)) continue;
    const std::string archive = utils::JoinPath(workingPack, war);
    const std::string dir = WarDirectory(archive);
    if (std::find(failedWar.begin(), failedWar.end(), WarIdentity(WarDirectory(war))) != failedWar.end()) {
      utils::Logln(utils::Format("unable to archive file %v due to conflicts", dir));
      record.FailedWar.push_back(archive);
      continue;
    }
    if (!utils::IsFileExist(archive) && productNameRuleApplies()) {
      utils::Logf("Modified file %v does not exist in product. Skipping.\n", archive);
      continue;
    }
    if (auto err = removeInProduct(workingPack, archive))
      utils::HandleErrorAndExit(utils::Format("unable to delete file. %v", archive), err);
    utils::EnsureConfined(workingPack, archive, utils::Change::Write);
    if (auto err = utils::ZipFolderWithoutBaseDir(dir, archive))
      utils::HandleErrorAndExit(utils::Format("unable to zip directory '%v'", dir), err);
  }
}

void RepackWar(const std::string& archivePath, const std::string& productRoot) {
  const std::string archive = utils::CleanPath(archivePath);
  const std::string dir = WarDirectory(archive);
  // Without its unpacked directory there is nothing to pack, and removing the
  // archive first would lose it.
  struct stat st;
  if (dir == archive || !hasOwnDirectory(archive) || ::stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
    utils::HandleErrorAndExit("unable to unzip file", utils::Format("'%v' is no unpacked web archive directory", dir));
  struct stat ast;
  if (::lstat(archive.c_str(), &ast) == 0) {
    if (auto err = removeInProduct(productRoot, archive))
      utils::HandleErrorAndExit(utils::Format("unable to delete file. %v", archivePath), err);
  }
  utils::EnsureConfined(productRoot, archive, utils::Change::Write);
  if (auto err = utils::ZipFolderWithoutBaseDir(dir, archive)) utils::HandleErrorAndExit("unable to unzip file", err);
}

}  // namespace update
