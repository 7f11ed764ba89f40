#pragma once
// The update service's list of updates as it arrives, and the required update
// list the tool builds from it, sorted by release time.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace update {

// One entry of the service's list reply.
struct UpdatesInfo {
  std::string UpdateNo;
  std::string MD5;
  std::string UpdateType;
  std::string DownloadURL;
  int64_t Timestamp = 0;
  std::string JWT;
  std::string LifecycleState;
  bool IsPartial = false;
  std::vector<std::string> ValidModifiedFiles;
  std::vector<std::string> ValidAddedFiles;
  std::vector<std::string> ValidRemovedFiles;
};

// The list reply.
struct UpdatesResponse {
  std::vector<UpdatesInfo> Updates;
  std::string JWT;
  std::string PlatformName;
  std::string PlatformVersion;
  std::string Environment;
  std::string UpdateSummaryMessage;
  std::string UpdateSecurityMessage;

  size_t Len() const { return Updates.size(); }
  bool Less(size_t i, size_t j) const { return Updates[i].Timestamp < Updates[j].Timestamp; }
  void Swap(size_t i, size_t j) { std::swap(Updates[i], Updates[j]); }
};

}  // namespace update

namespace utils {

// One required update.
struct UpdateInfo {
  std::string UpdateNo;
  std::string MD5;
  std::string UpdateType;
  std::string DownloadURL;
  int64_t Timestamp = 0;
  std::string Filename;  // last path element of DownloadURL: the archive's file name
  std::string JWT;
};

// The required update list, in ascending timestamp order.
struct UpdateResponse {
  std::map<std::string, UpdateInfo> UpdatesMap;
  std::vector<UpdateInfo> UpdatesList;
  std::string PlatformName;
  std::string PlatformVersion;
  std::string JWT;
  std::string Environment;
  std::string UpdateSummaryMessage;
  std::string UpdateSecurityMessage;
  std::string GracePeriodMessage;
};

}  // namespace utils

namespace update {

// Sorts the reply's entries by timestamp (ascending) and builds the required
// list from them: the reply keeps the sorted entries.
utils::UpdateResponse BuildRequiredUpdateList(UpdatesResponse& reply);

// Fills the required list's map and list from the reply's (sorted) entries.
void populateRequiredUpdateList(const UpdatesResponse& reply, utils::UpdateResponse& required);

}  // namespace update
