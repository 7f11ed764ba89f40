/*
 * Fills UpdatesInfo and UpdatesResponse from the service's JSON reply through JsonField, one
 * hyphenated key per field; the "updates" array becomes the reply's entries, and each entry
 * carries its added, modified and removed file lists.
 */
#include "update/records_json.h"

#include "utils/json.h"

namespace update {

using utils::JsonField;

void DecodeJson(const nlohmann::json& j, UpdatesInfo& v) {
  JsonField(j, "update-no", v.UpdateNo);
  JsonField(j, "md5-sum", v.MD5);
  JsonField(j, "update-type", v.UpdateType);
  JsonField(j, "download-url", v.DownloadURL);
  // Timestamp is read into an int64_t, and the required list is later sorted by it.
  JsonField(j, "timestamp", v.Timestamp);
  JsonField(j, "jwt", v.JWT);
  JsonField(j, "lifecycle-state", v.LifecycleState);
  JsonField(j, "is-partial", v.IsPartial);
  JsonField(j, "modified-files", v.ValidModifiedFiles);
  JsonField(j, "added-files", v.ValidAddedFiles);
  JsonField(j, "removed-files", v.ValidRemovedFiles);
}

void DecodeJson(const nlohmann::json& j, UpdatesResponse& v) {
  JsonField(j, "updates", v.Updates);
  JsonField(j, "jwt", v.JWT);
  JsonField(j, "platform-name", v.PlatformName);
  JsonField(j, "platform-version", v.PlatformVersion);
  JsonField(j, "environment", v.Environment);
  JsonField(j, "update-summary-message", v.UpdateSummaryMessage);
  JsonField(j, "update-security-message", v.UpdateSecurityMessage);
}

}  // namespace update
