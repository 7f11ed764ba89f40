/*
 * Reads the channel replies of the service and asks whether the enabled repository's account may
 * take updates for a product version on a channel. CheckForProductAccount builds its URL from
 * GetChannelAPIURL, sends it with the stored access token, ends the run on 404 and decodes every
 * other reply through the DecodeJson for ProdCustomerStatus.
 */
#include "server/account.h"

#include "config/config.h"
#include "server/request.h"
#include "utils/json.h"
#include "utils/urlpath.h"

namespace server {

void DecodeJson(const nlohmann::json& j, DefaultChannel& v) { utils::JsonField(j, "channel-name", v.DefaultChannel); }

void DecodeJson(const nlohmann::json& j, ProdCustomerStatus& v) {
  utils::JsonField(j, "channels", v.ChannelNames);
  utils::JsonField(j, "prod-account", v.ProdHolder);
  utils::JsonField(j, "prod-status-message", v.ProdStatusMessage);
}

std::string GetChannelAPIURL() { return config::inPlaceConfig.GetEnabledRepo().second.URL + "/channels/3.1.0"; }

std::pair<bool, ProdCustomerStatus> CheckForProductAccount(const std::string& pN, const std::string& pV,
                                                           const std::string& channel) {
  std::vector<std::string> segments{pN, pV};
  if (!channel.empty()) segments.push_back(channel);
  // The product, version and optional channel are joined as path segments after "/user".
  const std::string url = utils::JoinURLPath(GetChannelAPIURL() + "/user", segments);
  utils::Reply reply = InvokeGETRequest(url, config::inPlaceConfig.GetEnabledRepo().second);
  if (reply.StatusCode() == 404) {
    // The service's message is not shown for this request.
    utils::ErrorResponse errResp;
    if (utils::Error err = ProcessServerResponse(reply, errResp)) utils::Logln(*err);
    utils::HandleUnableToConnectErrorAndExit();
  }
  ProdCustomerStatus status;
  ProcessResponseFromServer(reply, status);
  // The bool repeats ProdHolder, so callers can test it without opening the struct.
  return {status.ProdHolder, status};
}

}  // namespace server
