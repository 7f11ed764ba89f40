/*
 * Holds the one table of endpoint paths that both request routing and fault checking read.
 * EndpointNames lists its names once, in table order; MatchRoute walks the same order and returns
 * the first entry whose path fits the request, with the rest of the path split into arguments.
 */
#include "routes.h"

#include "util.h"

namespace service {

namespace {

// An exact entry matches its path only; any other matches a longer path starting with path.
struct Prefix {
  const char* endpoint;
  const char* method;
  std::string path;
  bool exact;
};

const std::vector<Prefix>& prefixes() {
  // kApiBase is copied into a std::string so the entries can be built by concatenation.
  static const std::string api = kApiBase;
  static const std::vector<Prefix> table = {
      {"token", "POST", api + "/token", true},
      {"default-channel", "GET", api + "/channels/3.1.0/default", true},
      {"account", "GET", api + "/channels/3.1.0/user/", false},
      {"tool-version", "GET", api + "/qexadmin/3.0.0/version/in-place/", false},
      {"product", "GET", api + "/products/3.0.0/list/", false},
      {"check-updates", "GET", api + "/updates/3.1.0/check-updates/", false},
      {"list", "GET", api + "/updates/3.1.0/list/", false},
      {"report", "POST", api + "/qexadmin/3.0.0/email", true},
      {"distribution", "GET", kDistributionPath, false},
      {"update-archive", "GET", kUpdateArchivePath, false},
      {"tool-package", "GET", kToolPackagePath, false},
      {"license", "GET", kLicensePath, true},
  };
  return table;
}

}  // namespace

const std::vector<std::string>& EndpointNames() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> out;
    for (const auto& p : prefixes()) out.emplace_back(p.endpoint);
    return out;
  }();
  return names;
}

Route MatchRoute(const std::string& method, const std::string& path) {
  for (const auto& p : prefixes()) {
    // A prefix entry needs at least one character after its prefix, so /api/updates/3.1.0/list/
    // alone matches nothing while .../list/x matches with x as the remainder.
    bool hit = p.exact ? path == p.path : path.size() > p.path.size() && path.compare(0, p.path.size(), p.path) == 0;
    if (!hit) continue;
    Route route;
    route.endpoint = p.endpoint;
    // HEAD answers like GET without the body.
    route.methodAllowed = method == p.method || (method == "HEAD" && std::string(p.method) == "GET");
    if (!p.exact) route.args = SplitKeepEmpty(std::string_view(path).substr(p.path.size()), '/');
    return route;
  }
  // An unmatched path gives an empty endpoint with methodAllowed still true.
  return {};
}

}  // namespace service
