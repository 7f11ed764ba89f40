#pragma once
// The check-updates reply: how many updates a range holds, with the service's
// messages for the user.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace utils {

struct CheckUpdateResponse {
  std::string CheckUpdateMessage;  // "message"
  std::string SecurityMessage;     // "security-message"
  std::string GracePeriodMessage;  // "grace-period-message"
  int64_t TotalUpdates = 0;        // "total-updates"
};
void DecodeJson(const nlohmann::json& j, CheckUpdateResponse& v);

}  // namespace utils
