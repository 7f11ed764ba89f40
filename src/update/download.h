#pragma once
// Making sure every archive of a required update list lies in the update
// cache (<tool home>/updates/<platform name>/<platform version>): cached
// archives are verified by MD5, missing and altered ones are downloaded.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "update/records.h"
#include "utils/interrupt.h"

namespace update {

// The cache root, <tool home>/updates, set by the pipeline at its start.
extern std::string pathToUpdatesInPlaceHome;

// Verifies the cached archives of updateResp and downloads the missing and
// altered ones. isUpdateDownloaded true (the updates merged now) prints the
// counts and warnings; false writes them to the verbose log only.
void downloadMissingUpdates(const utils::UpdateResponse& updateResp, const std::string& plName,
                            const std::string& plVersion, const std::string& productUpdatesDir,
                            bool isUpdateDownloaded);

// The entries of the required list whose archive is cached (first) and the others (second).
std::pair<std::vector<utils::UpdateInfo>, std::vector<utils::UpdateInfo>> getDownloadedUpdates(
    const utils::UpdateResponse& updateResp, const std::string& plName, const std::string& plVersion,
    const std::string& productUpdatesDir);

// The cache index: update number -> archive file name, read from the cache
// directory (empty when it does not exist).
std::map<std::string, std::string> GetDownloadedUpdatesMini(const std::string& plName, const std::string& plVersion,
                                                            const std::string& productUpdatesDir);

// Downloads the archives (not an empty list) with a live counter; Ctrl+C
// meanwhile deletes the archive being written and ends the run with status 1.
void DownloadUpdates(const std::vector<utils::UpdateInfo>& updates, const std::string& plName,
                     const std::string& plVersion, const std::string& productUpdatesDir);

// Downloads one archive into the cache directory under updateFileName.
void downloadUpdate(const std::string& updateFileName, const std::string& downloadURL, const std::string& plName,
                    const std::string& plVersion, const std::string& JWT, const std::string& productUpdatesDir);

// The interrupt clean-up of DownloadUpdates: deletes the archive named by
// currentFileName at this moment and ends the run with status 1 (it throws
// utils::Exit, which the interrupt guard turns into the end of the process).
[[noreturn]] void cleanupIfUpdateDownloadInterrupted(const utils::SharedText& currentFileName,
                                                     const std::string& plName, const std::string& plVersion,
                                                     const std::string& productUpdatesDir);

// The cache directory of a platform version.
std::string UpdateCacheDirOf(const std::string& productUpdatesDir, const std::string& plName,
                             const std::string& plVersion);

}  // namespace update
