#pragma once
// The update channels of the service and the account's rights on them.
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace server {

// The default channel reply.
struct DefaultChannel {
  std::string DefaultChannel;  // "channel-name"
};
void DecodeJson(const nlohmann::json& j, DefaultChannel& v);

// The account rights reply.
struct ProdCustomerStatus {
  std::vector<std::string> ChannelNames;  // "channels", not used
  bool ProdHolder = false;                // "prod-account": may take updates on the channel
  std::string ProdStatusMessage;          // "prod-status-message": shown when it may not
};
void DecodeJson(const nlohmann::json& j, ProdCustomerStatus& v);

// The enabled repository's URL followed by "/channels/3.1.0".
std::string GetChannelAPIURL();

// Asks whether the logged-in account may take updates for product pN
// version pV on channel (the path ends after the version when channel is
// empty). A 404 ends the run with the connection-problem lines.
std::pair<bool, ProdCustomerStatus> CheckForProductAccount(const std::string& pN, const std::string& pV,
                                                           const std::string& channel);

}  // namespace server
