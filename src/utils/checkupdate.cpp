/*
 * Fills CheckUpdateResponse key by key through JsonField; how a missing key is handled is left to
 * JsonField.
 */
#include "utils/checkupdate.h"

#include "utils/json.h"

namespace utils {

void DecodeJson(const nlohmann::json& j, CheckUpdateResponse& v) {
  JsonField(j, "message", v.CheckUpdateMessage);
  JsonField(j, "security-message", v.SecurityMessage);
  JsonField(j, "grace-period-message", v.GracePeriodMessage);
  JsonField(j, "total-updates", v.TotalUpdates);
}

}  // namespace utils
