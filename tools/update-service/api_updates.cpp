// Product details, check-updates and the update list.
#include "endpoints.h"

#include "auth.h"

#include <charconv>
#include <optional>

namespace service {

namespace {

// Returns the first exact match; the pointer refers into catalog.products and stays valid only
// while that vector is unchanged.
const Product* exactProduct(const Catalog& catalog, const std::string& name, const std::string& version) {
  for (const auto& p : catalog.products) {
    if (p.name == name && p.version == version) return &p;
  }
  return nullptr;
}

// The whole text must parse: "-1" gives -1, while "12a" (leftover text), "" and values too large
// for int64 (from_chars reports out of range) give nullopt.
std::optional<int64_t> timestamp(const std::string& text) {
  int64_t value = 0;
  auto end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// What check-updates and list both ask: <name>/<version>/<channel>/<start>/<end>.
struct Query {
  const Product* product = nullptr;
  std::string channel;
  // start -1 means no lower bound and end 0 means no upper bound; see inRange.
  int64_t start = -1;
  int64_t end = 0;
};

// Fills the query, or gives the error reply: unknown product or channel 404, an account
// without rights on the channel 403, timestamps that are not integers 400.
std::optional<Reply> readQuery(const Route& route, const Account& account, const Catalog& catalog, Query& q) {
  // Checks run in a fixed order, so an unknown product or channel gets a 404, and an account
  // without rights gets a 403, even if the timestamps are also bad.
  if (route.args.size() != 5) return ErrorReply(404, "resource not found");
  const std::string& name = route.args[0];
  const std::string& version = route.args[1];
  q.product = exactProduct(catalog, name, version);
  if (!q.product) return ErrorReply(404, "product '" + name + "-" + version + "' is not known to Orvex Update");
  q.channel = route.args[2];
  if (!HasChannel(catalog, *q.product, q.channel)) {
    return ErrorReply(404, "Channel '" + q.channel + "' is not available for '" + name + "-" + version + "'.");
  }
  // The account's own status message is what the client is shown.
  if (!MayUse(account, *q.product, q.channel)) return ErrorReply(403, account.statusMessage);
  auto start = timestamp(route.args[3]);
  auto end = timestamp(route.args[4]);
  // Both timestamps are parsed before either is checked, and one bad value rejects the request.
  if (!start || !end) return ErrorReply(400, "timestamps must be integers");
  q.start = *start;
  q.end = *end;
  return std::nullopt;
}

// Released after start (every update when start is -1) and not after end (no bound when end is 0).
std::vector<const Update*> inRange(const Query& q) {
  std::vector<const Update*> out;
  for (const auto& u : q.product->updates) {
    if (u.channel != q.channel) continue;
    // With start 100 and end 300, updates at 100 and 301 are skipped and those at 101 through 300
    // are kept; an end of 0 cannot act as a real upper bound.
    if (q.start != -1 && u.timestamp <= q.start) continue;
    if (q.end != 0 && u.timestamp > q.end) continue;
    out.push_back(&u);
  }
  return out;
}

std::string fill(std::string text, const Query& q, size_t count) {
  const std::pair<std::string, std::string> values[] = {
      {"{count}", std::to_string(count)},
      {"{product}", q.product->name},
      {"{version}", q.product->version},
      {"{channel}", q.channel},
  };
  for (const auto& [key, value] : values) {
    // The search resumes after the inserted value, so a product or channel name that contains a
    // placeholder is not expanded again.
    for (size_t pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + value.size())) {
      text.replace(pos, key.size(), value);
    }
  }
  return text;
}

}  // namespace

// <name>[/<version>]
Reply HandleProduct(const Route& route, const Account& account, const Catalog& catalog, const Context& context) {
  // The route gives a name and an optional version; any other number of parts is a 404.
  if (route.args.size() != 1 && route.args.size() != 2) return ErrorReply(404, "resource not found");
  const std::string& name = route.args[0];
  std::string version = route.args.size() == 2 ? route.args[1] : "";
  // With a version only an exact match counts; without one the product comes from FindProduct with
  // an empty version.
  const Product* product =
      route.args.size() == 2 ? exactProduct(catalog, name, version) : FindProduct(catalog, name, "");
  if (!product) {
    std::string shown = version.empty() ? name : name + "-" + version;
    return ErrorReply(404, "product '" + shown + "' is not available in Orvex Update");
  }
  const std::string& key = SigningKey(catalog, context);
  // A product without a distribution gets an empty download URL and an empty JWT.
  std::string resource = product->distribution.empty() ? "" : DistributionResource(*product);

  nlohmann::ordered_json body;
  body["product-name"] = product->name;
  body["product-version"] = product->version;
  body["kernel-version"] = product->kernelVersion;
  body["qex-supported"] = product->qexSupported;
  // A fixed isSubscribed value in the catalog takes priority; otherwise it reflects the account's
  // rights on the empty channel name.
  body["is-subscribed"] = product->isSubscribed.value_or(MayUse(account, *product, ""));
  body["download-url"] = resource.empty() ? "" : UrlOf(context, resource);
  // A download JWT is made only when the product needs download authentication and has a resource
  // to sign for.
  body["jwt"] = product->downloadAuth && !resource.empty() ? DownloadJWT(account, resource, key) : "";
  body["md5"] = ProductMD5(*product);
  return JsonReply(200, body);
}

Reply HandleCheckUpdates(const Route& route, const Account& account, const Catalog& catalog) {
  Query q;
  // readQuery returns a reply only on error; when it returns nullopt, q is fully filled.
  if (auto error = readQuery(route, account, catalog, q)) return *error;
  size_t count = inRange(q).size();
  ChannelSettings c = SettingsOf(*q.product, q.channel);
  // The default message with 2 updates reads "2 update(s) available for orvexmx-3.2.0 on channel
  // main."
  std::string message = c.checkMessage.empty() ? "{count} update(s) available for {product}-{version} on channel {channel}."
                                               : c.checkMessage;
  nlohmann::ordered_json body;
  body["message"] = fill(message, q, count);
  body["security-message"] = c.securityMessage;
  body["grace-period-message"] = c.gracePeriodMessage;
  body["total-updates"] = count;
  return JsonReply(200, body);
}

Reply HandleList(const Route& route, const Account& account, const Catalog& catalog, const Context& context) {
  Query q;
  if (auto error = readQuery(route, account, catalog, q)) return *error;
  const std::string& key = SigningKey(catalog, context);
  ChannelSettings c = SettingsOf(*q.product, q.channel);

  nlohmann::ordered_json updates = nlohmann::ordered_json::array();
  // Entries come out in the same order as the product's update list.
  for (const Update* u : inRange(q)) {
    // An update without an archive gets an empty URL and no JWT, but stays in the list.
    std::string resource = u->archive.empty() ? "" : UpdateResource(*q.product, *u);
    nlohmann::ordered_json entry;
    entry["update-no"] = u->number;
    entry["md5-sum"] = UpdateMD5(*u);
    entry["update-type"] = u->updateType;
    entry["download-url"] = resource.empty() ? "" : UrlOf(context, resource);
    entry["timestamp"] = u->timestamp;
    entry["jwt"] = u->downloadAuth && !resource.empty() ? DownloadJWT(account, resource, key) : "";
    entry["lifecycle-state"] = u->lifecycleState;
    entry["is-partial"] = u->isPartial;
    entry["modified-files"] = u->modifiedFiles;
    entry["added-files"] = u->addedFiles;
    entry["removed-files"] = u->removedFiles;
    updates.push_back(std::move(entry));
  }

  nlohmann::ordered_json body;
  body["updates"] = std::move(updates);
  // The user JWT is always included, signed with the same key as the download JWTs.
  body["jwt"] = UserJWT(account, key);
  // Channel settings override the product's platform; platform-version falls back to the kernel
  // version, and environment to "production".
  body["platform-name"] = c.platformName.empty() ? q.product->platformName : c.platformName;
  body["platform-version"] = c.platformVersion.empty() ? q.product->kernelVersion : c.platformVersion;
  body["environment"] = c.environment.empty() ? "production" : c.environment;
  body["update-summary-message"] = c.updateSummaryMessage;
  body["update-security-message"] = c.updateSecurityMessage;
  return JsonReply(200, body);
}

}  // namespace service
