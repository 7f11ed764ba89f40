// The service's paths and the endpoint names that faults and the request log use.
#pragma once

#include <string>
#include <vector>

namespace service {

// Base path of the JSON service: the tool's service URL is the origin followed by it.
inline constexpr const char* kApiBase = "/api";

// Paths of the served files (no service bearer; their own credentials where they have one).
inline constexpr const char* kDistributionPath = "/files/distributions/";  // <name>/<version>/<file>
inline constexpr const char* kUpdateArchivePath = "/files/updates/";       // <name>/<version>/<channel>/<file>
inline constexpr const char* kToolPackagePath = "/files/tool/";            // <file>
inline constexpr const char* kLicensePath = "/files/LICENSE.txt";

struct Route {
  std::string endpoint;           // one of EndpointNames(); empty when no endpoint has the path
  bool methodAllowed = true;      // false: the path is known but not for this method
  std::vector<std::string> args;  // the path segments after the endpoint's fixed prefix
};

// token, default-channel, account, tool-version, product, check-updates, list, report,
// distribution, update-archive, tool-package, license.
const std::vector<std::string>& EndpointNames();

// Matches a decoded request path; segment counts are checked by the endpoints.
Route MatchRoute(const std::string& method, const std::string& path);

}  // namespace service
