/*
 * Updates the tool itself. It asks the service whether a newer tool exists for inPlaceVersion; an
 * empty link lets the run go on. Otherwise it recreates the client and temp directories, downloads
 * and unpacks the package, and checks each non-link file of the update folder against the
 * publisher's signature. It then swaps those files into the bin directory, moving the old ones to
 * the temp directory and putting them back if any step fails. A full swap ends the run with
 * ExitSelfUpdated.
 */
#include "user/selfupdate.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "config/config.h"
#include "config/layout.h"
#include "config/settings.h"
#include "server/version.h"
#include "utils/archive.h"
#include "utils/copy.h"
#include "utils/fileops.h"
#include "utils/messages.h"
#include "utils/paths.h"
#include "utils/signature.h"

namespace user {
namespace {

const char* kDownloadFailed = "unable to download latest in-place client";

// A configured key file replaces the built-in key; if it is missing, the run ends instead of
// falling back to the built-in key.
std::string publisherKey() {
  const std::string& file = config::Settings().publisherKeyFile;
  if (file.empty()) return config::DefaultPublisherKeyPEM;
  if (!utils::IsFileExist(file)) utils::HandleErrorAndExit(kDownloadFailed, "publisher key " + file + " not found");
  return utils::ReadFile(file);
}

struct Entry {
  std::string name;
  bool isLink = false;
};

// Sorted by name, so verification and swapping go in the same fixed order. An unreadable directory
// ends the run.
std::vector<Entry> listDirectory(const std::string& dir) {
  DIR* d = opendir(dir.c_str());
  if (!d) utils::HandleErrorAndExit(utils::Format("unable to read directory '%v'", dir), std::strerror(errno));
  std::vector<Entry> entries;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    if (name == "." || name == "..") continue;
    struct stat st;
    // lstat does not follow the link, so a link is seen as itself; an entry that lstat cannot read
    // counts as not a link.
    bool link = lstat(utils::JoinPath(dir, name).c_str(), &st) == 0 && S_ISLNK(st.st_mode);
    entries.push_back({name, link});
  }
  closedir(d);
  std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.name < b.name; });
  return entries;
}

// New tool files are code that will run: each one must carry the publisher's
// signature in signatures/<name>.sig beside the package's update folder.
void verifyPackage(const std::string& dirToDownload, const std::string& updateDir, const std::vector<Entry>& entries) {
  // The key is read once and used for every entry.
  const std::string key = publisherKey();
  for (const Entry& e : entries) {
    if (e.isLink) continue;  // never swapped
    const std::string file = utils::JoinPath(updateDir, e.name);
    // For entry "tool" this gives <dirToDownload>/signatures/tool.sig.
    const std::string sig = utils::JoinPath(dirToDownload, "signatures", e.name + ".sig");
    if (utils::Error err = utils::VerifyFileSignature(file, sig, key)) utils::HandleErrorAndExit(kDownloadFailed, err);
  }
}

}  // namespace

void CheckForLatestInPlaceClient(const std::string& inPlaceVersion) {
  config::InPlaceConfig& cfg = config::inPlaceConfig;
  utils::Logln("Checking for latest In-place version...");
  utils::PrintMessage("Checking for latest In-place version...", "\n");
  if (inPlaceVersion.empty()) {
    utils::Logf("In-place version is not defined, hence skipping In-place update check.\n");
    return;
  }
  const std::string link = server::CheckWithQEXAdminForUpdates(inPlaceVersion, cfg.GetEnabledRepo().second);
  if (link.empty()) {
    utils::Logln("Checking for the latest In-place version completed successfully");
    return;
  }
  utils::PrintMessage("A new update is available.", "\n");
  utils::PrintMessage("Trying to download and update the In-place updates tool...", "\n");

  const std::string dirToDownload = config::ClientDir(cfg);
  const std::string zipFile = config::ClientZip(cfg);
  const std::string updateDir = config::ClientUpdateDir(cfg);
  const std::string tempDir = config::ProductTmpDir(cfg);
  const std::string binDir = config::BinDir(cfg);
  // Both directories are emptied first, so files from an earlier run cannot mix into this package
  // or the saved originals.
  utils::DeleteDirectories(dirToDownload);
  utils::CreateDirIfNotExists(dirToDownload);
  utils::DeleteDirectories(tempDir);
  utils::CreateDirIfNotExists(tempDir);

  server::DownloadInPlaceClient(zipFile, link);
  if (utils::Error err = utils::UnzipFile(zipFile, dirToDownload))
    utils::HandleErrorAndExit(utils::Format("unable to unzip file '%v'", zipFile), err);

  // The same list drives both verification and the swap, so the loop below handles exactly the
  // files that were checked.
  const std::vector<Entry> entries = listDirectory(updateDir);
  verifyPackage(dirToDownload, updateDir, entries);

  // Swap file by file; should one fail, put back the ones already swapped so
  // the product keeps one consistent version of the tool.
  std::vector<std::string> swapped;
  // Walks the swapped names newest first. For each, it removes the new copy from binDir and
  // renames the saved original back from tempDir.
  auto undo = [&] {
    for (auto it = swapped.rbegin(); it != swapped.rend(); ++it) {
      const std::string bin = utils::JoinPath(binDir, *it);
      std::remove(bin.c_str());
      std::rename(utils::JoinPath(tempDir, *it).c_str(), bin.c_str());
    }
  };
  for (const Entry& e : entries) {
    if (e.isLink) continue;
    const std::string bin = utils::JoinPath(binDir, e.name);
    const std::string aside = utils::JoinPath(tempDir, e.name);
    // Moving the old file aside comes first, so each package file must already exist in binDir; a
    // rename failure is undone and ends the run.
    if (std::rename(bin.c_str(), aside.c_str()) != 0) {
      // errno is captured before undo, whose remove and rename calls can overwrite it.
      std::string cause = std::strerror(errno);
      undo();
      utils::HandleErrorAndExit(utils::Format("unable to move file '%v' to '%v'", bin, tempDir), cause);
    }
    // Recorded after the move aside succeeds and before the copy, so a failed copy also gets its
    // original back.
    swapped.push_back(e.name);
    const std::string source = utils::JoinPath(updateDir, e.name);
    if (utils::Error err = utils::CopyFile(source, bin)) {
      undo();
      utils::HandleErrorAndExit(utils::Format("unable to move file '%v' to '%v'", source, bin), err);
    }
  }
  // The download folder goes only after every swap succeeded; the old files stay in tempDir.
  utils::DeleteDirectories(dirToDownload);
  utils::PrintMessageAndExitOnCode(
      utils::ExitSelfUpdated, "In-place updates tool has been updated. Please re-run the tool with necessary parameters.\n");
}

}  // namespace user
