/*
 * Works out which updates a run covers. The update level comes from the names in the update log
 * directory: each name, without a trailing "_update", is read as a decimal number, and the largest
 * wins. ViewSummary stores that level in lastAppliedUpdateTimestamp and asks the service's
 * check-updates endpoint for a count. getUpdatesInfo asks the list endpoint and turns the reply
 * into the required update list. Both requests go to the enabled repository under /updates/3.1.0,
 * and both end the run on an undecodable error body.
 */
#include "update/listing.h"

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config/layout.h"
#include "server/request.h"
#include "update/records_json.h"
#include "utils/fileops.h"
#include "utils/messages.h"
#include "utils/urlpath.h"

namespace update {

int64_t lastAppliedUpdateTimestamp = -1;

namespace {

const std::string updateSuffix = "_update";

std::string updatesAPIURL() {
  return config::inPlaceConfig.GetEnabledRepo().second.URL + "/updates/3.1.0";
}

std::string rangeURL(const std::string& kind, const std::string& pN, const std::string& pV,
                     const std::string& channel, int64_t start, int64_t end) {
  // After the kind, the segments are product name, version, channel, start and end, in that order.
  return utils::JoinURLPath(updatesAPIURL() + "/" + kind,
                            {pN, pV, channel, std::to_string(start), std::to_string(end)});
}

// The service's message from a 403 or 404 error body; an undecodable body
// ends the run with the connection-problem lines.
std::string errorBodyMessage(utils::Reply& reply) {
  utils::ErrorResponse errResp;
  // An undecodable error body is logged and handled as a connection failure, which ends the run.
  if (utils::Error err = server::ProcessServerResponse(reply, errResp)) {
    utils::Logln(*err);
    utils::HandleUnableToConnectErrorAndExit();
  }
  return errResp.Error.Message;
}

}  // namespace

int64_t UpdateLogNumber(const std::string& name) {
  std::string digits = name;
  // For example "1700000000000_update" becomes "1700000000000"; a bare "_update" becomes empty and
  // gives 0.
  if (digits.size() >= updateSuffix.size() &&
      digits.compare(digits.size() - updateSuffix.size(), updateSuffix.size(), updateSuffix) == 0)
    digits.resize(digits.size() - updateSuffix.size());
  if (digits.empty()) return 0;
  char first = digits[0];
  // strtoll skips leading spaces, so " 12" would read as 12; checking the first character makes
  // such names count as 0.
  if (!(first == '-' || first == '+' || (first >= '0' && first <= '9'))) return 0;
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(digits.c_str(), &end, 10);
  // Trailing text ("12abc"), no digits ("+") or a value outside long long (ERANGE) each give 0.
  if (errno != 0 || end == digits.c_str() || *end != '\0') return 0;
  return v;
}

std::string NewestUpdateLog(const std::vector<std::string>& names) {
  std::string newest;
  int64_t best = 0;
  for (const std::string& name : names) {
    int64_t n = UpdateLogNumber(name);
    // The first name is taken whatever its number, and later ones only when strictly larger. For
    // {"a", "5_update", "7"}: "a" (0) is taken, then "5_update", then "7", so the result is "7".
    if (newest.empty() || n > best) {
      newest = name;
      best = n;
    }
  }
  return newest;
}

int64_t UpdateLevelFromNames(const std::vector<std::string>& names) {
  // A directory holding only non-numeric names gives 0, not -1.
  if (names.empty()) return -1;
  return UpdateLogNumber(NewestUpdateLog(names));
}

std::vector<std::string> ListUpdateLogs(const config::InPlaceConfig& inPlaceConfig) {
  const std::string dir = config::QexDir(inPlaceConfig);
  // Creating the directory first means a fresh product lists nothing and gets level -1 instead of
  // a read error.
  utils::CreateDirIfNotExists(dir);
  std::vector<std::string> names;
  DIR* d = ::opendir(dir.c_str());
  if (!d) utils::HandleErrorAndExit(utils::Format("unable to read file '%v'", dir), utils::OsError("open", dir, errno));
  while (true) {
    // Cleared so that a null from readdir can be told apart as end of directory or error.
    errno = 0;
    struct dirent* ent = ::readdir(d);
    if (!ent) {
      int err = errno;
      ::closedir(d);
      if (err != 0)
        utils::HandleErrorAndExit(utils::Format("unable to read file '%v'", dir), utils::OsError("readdirent", dir, err));
      break;
    }
    if (std::strcmp(ent->d_name, ".") == 0 || std::strcmp(ent->d_name, "..") == 0) continue;
    names.emplace_back(ent->d_name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

int64_t ExtractProductInfo() { return UpdateLevelFromNames(ListUpdateLogs(config::inPlaceConfig)); }

int64_t ViewSummary(const config::InPlaceConfig& inPlaceConfig, int64_t userGivenTimestamp) {
  lastAppliedUpdateTimestamp = ExtractProductInfo();
  const config::Product& p = inPlaceConfig.Product;
  // 0 means no upper bound; only the log line differs, and the value is passed on either way.
  if (userGivenTimestamp != 0)
    utils::Logf("Checking updates for product %v within %v and %v \n", p.Pattern, lastAppliedUpdateTimestamp,
                userGivenTimestamp);
  else
    utils::Logf("Checking updates for product %v from %v\n", p.Pattern, lastAppliedUpdateTimestamp);
  utils::PrintMessage(
      utils::Format("Checking updates for '%v-%v' via '%v' channel...\n\n", p.Name, p.Version, inPlaceConfig.Channel));
  utils::CheckUpdateResponse reply =
      getRemoteCheckUpdates(p.Name, p.Version, inPlaceConfig.Channel, lastAppliedUpdateTimestamp, userGivenTimestamp);
  utils::PrintMessage(reply.CheckUpdateMessage, "\n");
  if (!reply.SecurityMessage.empty()) utils::PrintMessage(reply.SecurityMessage, "\n");
  return reply.TotalUpdates;
}

utils::CheckUpdateResponse getRemoteCheckUpdates(const std::string& pN, const std::string& pV,
                                                 const std::string& channel, int64_t start, int64_t end) {
  utils::Reply reply = server::InvokeGETRequest(rangeURL("check-updates", pN, pV, channel, start, end),
                                                config::inPlaceConfig.GetEnabledRepo().second);
  utils::CheckUpdateResponse result;
  // The service's message stands in for the check message; TotalUpdates keeps its default value.
  if (reply.StatusCode() == 404 || reply.StatusCode() == 403) {
    result.CheckUpdateMessage = errorBodyMessage(reply);
    return result;
  }
  server::ProcessResponseFromServer(reply, result);
  return result;
}

utils::CheckUpdateResponse GetRemoteCheckUpdates(const std::string& pN, const std::string& pV,
                                                 const std::string& channel, int64_t end) {
  return getRemoteCheckUpdates(pN, pV, channel, -1, end);
}

UpdatesResponse getRemoteUpdatesInfoBasedFileList(const std::string& pN, const std::string& pV,
                                                  const std::string& channel, int64_t start, int64_t end) {
  utils::Reply reply = server::InvokeGETRequest(rangeURL("list", pN, pV, channel, start, end),
                                                config::inPlaceConfig.GetEnabledRepo().second);
  UpdatesResponse result;
  // A 201 reply is treated as a connection failure and ends the run.
  if (reply.StatusCode() == 201) utils::HandleUnableToConnectErrorAndExit();
  if (reply.StatusCode() == 403 || reply.StatusCode() == 404) {
    result.UpdateSummaryMessage = errorBodyMessage(reply);
    return result;
  }
  server::ProcessResponseFromServer(reply, result);
  utils::Logf("Platform name: %v, Kernel version: %v\n", result.PlatformName, result.PlatformVersion);
  utils::Logf("No. of updates for product: %v\n", result.Updates.size());
  return result;
}

UpdatesInfoResult getUpdatesInfo(const std::string& pN, const std::string& pV, const std::string& channel,
                                 int64_t packTimestamp, int64_t endTimestamp) {
  if (endTimestamp != 0)
    utils::Logf("Getting the list of updates for product %v within %v and %v \n", pN + "-" + pV, packTimestamp,
                endTimestamp);
  else
    utils::Logf("Getting the list of updates for product %v from %v \n", pN + "-" + pV, packTimestamp);
  UpdatesResponse reply = getRemoteUpdatesInfoBasedFileList(pN, pV, channel, packTimestamp, endTimestamp);
  UpdatesInfoResult result;
  // Built before Updates is moved out below, since both read the same reply; the reverse order
  // would hand it a moved-from list.
  result.required = BuildRequiredUpdateList(reply);
  result.platformName = reply.PlatformName;
  result.platformVersion = reply.PlatformVersion;
  result.updates = std::move(reply.Updates);
  return result;
}

UpdatesInfoResult GetUpdatesInfo(const std::string& pN, const std::string& pV, const std::string& channel,
                                 int64_t packTimestamp, int64_t endTimestamp) {
  return getUpdatesInfo(pN, pV, channel, packTimestamp, endTimestamp);
}

}  // namespace update
