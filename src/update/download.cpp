/*
 * Keeps the update cache of one platform version complete. GetDownloadedUpdatesMini indexes the
 * cached archives by update number, and getDownloadedUpdates splits the required list against that
 * index. downloadMissingUpdates re-queues cached archives whose MD5 differs, then DownloadUpdates
 * fetches each missing archive in turn through downloadUpdate. DownloadUpdates shares the name of
 * the archive in progress with the interrupt clean-up, so that name must be set before each
 * download starts. Failures end the run through HandleErrorAndExit instead of returning.
 */
#include "update/download.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "utils/fileops.h"
#include "utils/livewriter.h"
#include "utils/messages.h"
#include "utils/paths.h"
#include "utils/productdownload.h"
#include "utils/request.h"
#include "utils/updatefiles.h"

namespace update {

std::string pathToUpdatesInPlaceHome;

namespace {

// The names in a directory, sorted; a listing failure ends the run.
std::vector<std::string> listDir(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) utils::HandleErrorAndExit(utils::Format("unable to read file '%v'", dir), utils::OsError("open", dir, errno));
  std::vector<std::string> names;
  while (true) {
    // readdir returns null both at the end and on error; clearing errno first is the only way to
    // tell the two apart.
    errno = 0;
    struct dirent* ent = ::readdir(d);
    if (!ent) {
      // Saved before closedir, which may change errno.
      int err = errno;
      ::closedir(d);
      if (err != 0)
        utils::HandleErrorAndExit(utils::Format("unable to read file '%v'", dir), utils::OsError("readdirent", dir, err));
      break;
    }
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    names.emplace_back(ent->d_name);
  }
  // readdir order depends on the filesystem; sorting fixes the order, and so fixes which duplicate
  // wins in the cache index.
  std::sort(names.begin(), names.end());
  return names;
}

// The index as the verbose log shows it: map[0001:ORVEX-...zip 0002:...].
std::string indexText(const std::map<std::string, std::string>& index) {
  // For {"0001":"a.zip","0002":"b.zip"} this gives "map[0001:a.zip 0002:b.zip]", and an empty
  // index gives "map[]"; entries come in ascending key order, as std::map iterates.
  std::string text = "map[";
  bool first = true;
  for (const auto& [no, name] : index) {
    if (!first) text += ' ';
    first = false;
    text += no + ":" + name;
  }
  return text + "]";
}

}  // namespace

std::string UpdateCacheDirOf(const std::string& productUpdatesDir, const std::string& plName,
                             const std::string& plVersion) {
  utils::RequireServiceName(plName);
  utils::RequireServiceName(plVersion);
  return utils::JoinPath(productUpdatesDir, plName, plVersion);
}

std::map<std::string, std::string> GetDownloadedUpdatesMini(const std::string& plName, const std::string& plVersion,
                                                            const std::string& productUpdatesDir) {
  utils::Logf(
      "Getting the list of update available in the local reposority. Platform name: %v. Kernel version: %v.\n",
      plName, plVersion);
  std::map<std::string, std::string> index;
  const std::string dir = UpdateCacheDirOf(productUpdatesDir, plName, plVersion);
  // With no cache directory yet the index is empty, so every required update counts as missing.
  if (!utils::IsFileExist(dir)) return index;
  for (const std::string& name : listDir(dir)) {
    // Other files are ignored; a name that passes this test but yields no update number ends the
    // run.
    if (!utils::IsValidUpdateFile(name)) continue;
    std::string updateNo;
    if (utils::Error err = utils::GetUpdateNoFromFile(name, plVersion, updateNo)) utils::HandleErrorAndExit(*err);
    // If two archives share a number, the later one in name order replaces the earlier.
    index[updateNo] = name;
  }
  return index;
}

std::pair<std::vector<utils::UpdateInfo>, std::vector<utils::UpdateInfo>> getDownloadedUpdates(
    const utils::UpdateResponse& updateResp, const std::string& plName, const std::string& plVersion,
    const std::string& productUpdatesDir) {
  const auto index = GetDownloadedUpdatesMini(plName, plVersion, productUpdatesDir);
  utils::Logf("List of updates available in the local repository: %v\n", indexText(index));
  std::vector<utils::UpdateInfo> downloaded, missing;
  for (const utils::UpdateInfo& u : updateResp.UpdatesList) {
    // Matched by update number only; the cached file name is not compared with u.Filename here.
    if (index.count(u.UpdateNo))
      downloaded.push_back(u);
    else
      missing.push_back(u);
  }
  return {downloaded, missing};
}

void downloadMissingUpdates(const utils::UpdateResponse& updateResp, const std::string& plName,
                            const std::string& plVersion, const std::string& productUpdatesDir,
                            bool isUpdateDownloaded) {
  auto [downloaded, missing] = getDownloadedUpdates(updateResp, plName, plVersion, productUpdatesDir);
  if (!downloaded.empty()) {
    const std::string counts = utils::Format("%d update(s) already downloaded, %d more to download\n",
                                             downloaded.size(), missing.size());
    if (isUpdateDownloaded) {
      utils::PrintMessage(counts);
      utils::PrintMessage("Verifying downloaded updates...", "\n");
    } else {
      utils::Logf("%v", counts);
      utils::Logf("Verifying downloaded updates...");
    }
    const std::string dir = UpdateCacheDirOf(productUpdatesDir, plName, plVersion);
    std::vector<utils::UpdateInfo> modified;
    for (const utils::UpdateInfo& u : downloaded) {
      const std::string path = utils::JoinPath(dir, u.Filename);
      // The path comes from the response's Filename, not from the name in the index.
      if (!utils::IsMD5Equal(path, u.MD5)) {
        utils::Logf("Update %v has local modifications.\n", path);
        modified.push_back(u);
      }
    }
    if (!modified.empty()) {
      const std::string warning = utils::Format(
          "[WARNING] Local modifications are not allowed. Replacing %d update(s) containing local modifications.\n",
          modified.size());
      if (isUpdateDownloaded)
        utils::PrintMessage(warning);
      else
        utils::Logf("%v", warning);
      // Altered archives join the end of missing and are overwritten later, because downloadUpdate
      // opens with O_TRUNC. The counts printed above were taken before this, so they leave the
      // altered ones out.
      missing.insert(missing.end(), modified.begin(), modified.end());
    }
  }
  if (!missing.empty()) DownloadUpdates(missing, plName, plVersion, productUpdatesDir);
}

void DownloadUpdates(const std::vector<utils::UpdateInfo>& updates, const std::string& plName,
                     const std::string& plVersion, const std::string& productUpdatesDir) {
  if (updates.empty()) return;
  const std::string dir = UpdateCacheDirOf(productUpdatesDir, plName, plVersion);
  if (!utils::IsFileExist(dir)) {
    if (utils::Error err = utils::MakeDirAll(dir, 0755))
      utils::HandleErrorAndExit(utils::Format("unable to create directory '%v'", dir), err);
  }

  // The name of the archive being written, read by the interrupt clean-up
  // from its own thread.
  utils::SharedText current;
  // Set before the guard exists, so an interrupt before the loop already names the first archive.
  current.Set(utils::GetUpdateFileName(updates.front().UpdateNo, plVersion));
  // current is captured by reference so the clean-up sees the latest name; the other values are
  // copied.
  auto guard = utils::HandleInterrupts([&current, plName, plVersion, productUpdatesDir] {
    cleanupIfUpdateDownloadInterrupted(current, plName, plVersion, productUpdatesDir);
  });
  utils::LiveWriter live(stdout);
  live.Start();
  for (size_t i = 0; i < updates.size(); ++i) {
    const utils::UpdateInfo& u = updates[i];
    const std::string name = utils::GetUpdateFileName(u.UpdateNo, plVersion);
    current.Set(name);
    live.Write(utils::Format("Downloading updates... [%d/%d]\n", i + 1, updates.size()));
    downloadUpdate(name, u.DownloadURL, plName, plVersion, u.JWT, productUpdatesDir);
  }
  live.Write("Downloading updates...\n");
  live.Flush();
  live.Stop();
  // Released after the loop; until then an interrupt deletes the archive named in current.
  guard->Release();
}

void downloadUpdate(const std::string& updateFileName, const std::string& downloadURL, const std::string& plName,
                    const std::string& plVersion, const std::string& JWT, const std::string& productUpdatesDir) {
  utils::Logf("Update to download: %v\n", downloadURL);
  utils::Reply reply = utils::InvokeDownloadRequest(downloadURL, JWT, utils::UpdateDownloadTimeLimit);
  // A 404 ends the run before any file is created in the cache.
  if (reply.StatusCode() == 404)
    utils::HandleErrorAndExit(utils::Format("update is not avaialable in Orvex Update: %v", updateFileName));
  const std::string path = utils::JoinPath(UpdateCacheDirOf(productUpdatesDir, plName, plVersion), updateFileName);
  // O_NOFOLLOW makes the open fail when the final path element is a symbolic link instead of
  // writing through it, and O_TRUNC discards an earlier copy; the umask further limits mode 0666.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0)
    utils::HandleErrorAndExit(utils::Format("unable to create file '%v'", path), utils::OsError("open", path, errno));
  utils::Error err = reply.WriteBodyTo(fd, {}, path);
  // A file that cannot be closed may not hold what was written.
  if (::close(fd) != 0 && !err) err = utils::OsError("close", path, errno);
  if (err) {
    utils::Logf("Failed to copy the downloaded update to the file : %v. Reason: %v\n", path, *err);
    // The partly written file is removed so no partial archive stays in the cache; ENOENT is
    // tolerated because the file may already be gone.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      utils::Logf("Unable to delete the file: %v. Reason: %v\n", path, utils::OsError("remove", path, errno));
    utils::HandleErrorAndExit("unable to download updates", err);
  }
  reply.Close();
}

void cleanupIfUpdateDownloadInterrupted(const utils::SharedText& currentFileName, const std::string& plName,
                                        const std::string& plVersion, const std::string& productUpdatesDir) {
  const std::string path =
      utils::JoinPath(UpdateCacheDirOf(productUpdatesDir, plName, plVersion), currentFileName.Get());
  utils::Logf("Interrupt signal received while downloaing update: %v. Deleting the update file.\n", path);
  // A missing file is not reported, since the interrupt may come before the archive was created.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT)
    utils::Logf("Failed to delete the file: %v. Reason: %v\n", path, utils::OsError("remove", path, errno));
  throw utils::Exit{utils::ExitFailure};
}

}  // namespace update
