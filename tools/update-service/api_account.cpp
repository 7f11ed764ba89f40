// Default channel, account rights and the tool version check.
#include "endpoints.h"

#include <algorithm>

namespace service {

Reply HandleDefaultChannel(const Catalog& catalog) {
  // A configured error takes priority over the channel name and is sent as a 404 with its text.
  if (catalog.settings.defaultChannelError) return ErrorReply(404, *catalog.settings.defaultChannelError);
  nlohmann::ordered_json body;
  body["channel-name"] = catalog.settings.defaultChannel;
  return JsonReply(200, body);
}

// <name>/<version>[/<channel>]
Reply HandleAccount(const Route& route, const Account& account, const Catalog& catalog) {
  // The route gives name and version, and optionally a channel; any other number of parts is a
  // 404.
  if (route.args.size() != 2 && route.args.size() != 3) return ErrorReply(404, "resource not found");
  const std::string& name = route.args[0];
  const std::string& version = route.args[1];
  std::string channel = route.args.size() == 3 ? route.args[2] : "";
  const Product* product = FindProduct(catalog, name, version);
  // Only a product whose version equals the requested one is accepted; anything else FindProduct
  // returns is answered with 404.
  if (!product || product->version != version) {
    return ErrorReply(404, "product '" + name + "-" + version + "' is not known to Orvex Update");
  }

  nlohmann::ordered_json body;
  body["channels"] = nlohmann::ordered_json::array();
  // Lists only the channels this account may use, not every channel of the product.
  for (const auto& c : ProductChannels(catalog, *product)) {
    if (MayUse(account, *product, c)) body["channels"].push_back(c);
  }
  bool allowed;
  std::string message;
  // A channel the product lacks is refused without checking rights. With no channel, the rights
  // check runs on the empty name, and a refusal carries the account's own status message.
  if (!channel.empty() && !HasChannel(catalog, *product, channel)) {
    allowed = false;
    message = "Channel '" + channel + "' is not available for '" + name + "-" + version + "'.";
  } else {
    allowed = MayUse(account, *product, channel);
    if (!allowed) message = account.statusMessage;
  }
  body["prod-account"] = allowed;
  body["prod-status-message"] = message;
  return JsonReply(200, body);
}

// <version>
Reply HandleToolVersion(const Route& route, const Catalog& catalog, const Context& context) {
  if (route.args.size() != 1) return ErrorReply(404, "resource not found");
  const Settings& s = catalog.settings;
  bool compatible = s.toolCompatible;
  // An explicit list of versions replaces the toolCompatible flag, and only an exact text match
  // counts, so "1.2" does not match "1.2.0".
  if (s.toolCompatibleVersions) {
    const auto& versions = *s.toolCompatibleVersions;
    compatible = std::find(versions.begin(), versions.end(), route.args[0]) != versions.end();
  }
  std::string link;
  // A link is given only to incompatible versions: the configured link first, then the URL of the
  // tool package, else empty.
  if (!compatible) {
    if (s.toolDownloadLink) {
      link = *s.toolDownloadLink;
    } else if (!s.toolPackage.empty()) {
      link = UrlOf(context, ToolPackageResource(s));
    }
  }
  nlohmann::ordered_json body;
  body["compatible"] = compatible;
  body["download-link"] = link;
  return JsonReply(200, body);
}

}  // namespace service
