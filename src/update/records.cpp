/*
 * Turns the service's list reply into the required update list. The reply's entries are first
 * sorted by timestamp, and each is then copied into both a map keyed by update number and an
 * ordered list.
 */
#include "update/records.h"

#include <algorithm>

namespace update {

void populateRequiredUpdateList(const UpdatesResponse& reply, utils::UpdateResponse& required) {
  for (const UpdatesInfo& e : reply.Updates) {
    utils::UpdateInfo info;
    info.UpdateNo = e.UpdateNo;
    info.MD5 = e.MD5;
    info.UpdateType = e.UpdateType;
    info.DownloadURL = e.DownloadURL;
    info.Timestamp = e.Timestamp;
    // Filename is the text after the last '/', so ".../u/update-12.zip" gives "update-12.zip"; a
    // URL without a slash is used whole.
    size_t slash = e.DownloadURL.rfind('/');
    info.Filename = slash == std::string::npos ? e.DownloadURL : e.DownloadURL.substr(slash + 1);
    info.JWT = e.JWT;
    // When an UpdateNo repeats, the map keeps the later entry while the list keeps both.
    required.UpdatesMap[info.UpdateNo] = info;
    required.UpdatesList.push_back(std::move(info));
  }
}

utils::UpdateResponse BuildRequiredUpdateList(UpdatesResponse& reply) {
  // std::sort is not stable, so entries with equal timestamps may end up in any order.
  std::sort(reply.Updates.begin(), reply.Updates.end(),
            [](const UpdatesInfo& a, const UpdatesInfo& b) { return a.Timestamp < b.Timestamp; });
  utils::UpdateResponse required;
  required.PlatformName = reply.PlatformName;
  required.PlatformVersion = reply.PlatformVersion;
  required.JWT = reply.JWT;
  required.Environment = reply.Environment;
  required.UpdateSummaryMessage = reply.UpdateSummaryMessage;
  required.UpdateSecurityMessage = reply.UpdateSecurityMessage;
  populateRequiredUpdateList(reply, required);
  return required;
}

}  // namespace update
