#pragma once
// Which updates a run deals with: the product's update level from its update
// logs, the service's count of updates in a range (check-updates) and the
// list of those updates (list), sorted into the required update list.
#include <cstdint>
#include <string>
#include <vector>

#include "config/config.h"
#include "update/records.h"
#include "utils/checkupdate.h"

namespace update {

// The timestamp of the last update merged into the active product, -1 when
// none; set by ViewSummary and read by the pipeline.
extern int64_t lastAppliedUpdateTimestamp;

// The number an update log's name stands for: the name without a trailing
// "_update", read as a decimal integer; 0 when it is not one.
int64_t UpdateLogNumber(const std::string& name);
// The name with the largest number (the first of them in the given order on
// a tie); empty for no names.
std::string NewestUpdateLog(const std::vector<std::string>& names);
// The update level the names tell: the newest log's number, -1 for no names.
int64_t UpdateLevelFromNames(const std::vector<std::string>& names);

// The entry names of the product's update log directory (updates/qex),
// created when missing, in name order.
std::vector<std::string> ListUpdateLogs(const config::InPlaceConfig& inPlaceConfig);

// The update level of the active product (process-wide configuration).
int64_t ExtractProductInfo();

// Prints the service's summary of the updates after the product's update
// level (up to userGivenTimestamp, 0 for no bound) and gives their number.
int64_t ViewSummary(const config::InPlaceConfig& inPlaceConfig, int64_t userGivenTimestamp);

// check-updates for the range (start, end]; a 403 or 404 gives a reply
// holding only the service's message.
utils::CheckUpdateResponse getRemoteCheckUpdates(const std::string& pN, const std::string& pV,
                                                 const std::string& channel, int64_t start, int64_t end);
// check-updates from the pristine distribution (start -1).
utils::CheckUpdateResponse GetRemoteCheckUpdates(const std::string& pN, const std::string& pV,
                                                 const std::string& channel, int64_t end);

// The list for the range; a 403 or 404 gives an empty list whose
// UpdateSummaryMessage is the service's message.
UpdatesResponse getRemoteUpdatesInfoBasedFileList(const std::string& pN, const std::string& pV,
                                                  const std::string& channel, int64_t start, int64_t end);

// The required update list of a range, with the service's entries sorted the
// same way (ascending timestamp) and the platform name and version.
struct UpdatesInfoResult {
  utils::UpdateResponse required;
  std::vector<UpdatesInfo> updates;
  std::string platformName;
  std::string platformVersion;
};
UpdatesInfoResult getUpdatesInfo(const std::string& pN, const std::string& pV, const std::string& channel,
                                 int64_t packTimestamp, int64_t endTimestamp);
UpdatesInfoResult GetUpdatesInfo(const std::string& pN, const std::string& pV, const std::string& channel,
                                 int64_t packTimestamp, int64_t endTimestamp);

}  // namespace update
