#pragma once
// What the update service tells about a product, and the product pattern's
// split into name and version.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <regex>
#include <string>
#include <utility>

namespace utils {

// The product details reply.
struct ProductInfo {
  std::string PName;          // "product-name"
  std::string PVersion;       // "product-version"
  std::string KernelVersion;  // "kernel-version"
  bool QEXSupported = false;  // "qex-supported"
  bool Subscription = false;  // "is-subscribed"
  std::string DownloadURL;    // "download-url"
  std::string JWT;            // "jwt", may be empty
  std::string MD5;            // "md5", compared without regard to case
};
void DecodeJson(const nlohmann::json& j, ProductInfo& v);

// A version: groups major, minor, release, user, build, channel, in this
// order; matched anywhere in a text.
extern const std::regex ProductVersionRegex;

// Splits a product pattern ("orvexmx-3.2.0", a trailing ".zip" allowed) into
// the product name and its version "major.minor.release[.user]"; a pattern
// without a hyphen, or whose last part holds no version, is the name alone
// with an empty version.
std::pair<std::string, std::string> ExtractProductInfo(const std::string& productPattern);

struct VersionParts {
  int64_t major = 0;
  int64_t minor = 0;
  int64_t release = 0;
  std::string user;
  bool matched = false;  // the grammar matched and its numbers fit 64 bits
};
VersionParts GetProductVersionParts(const std::string& version);

// "<name>-<version>.zip", the file a distribution download writes.
std::string GetProductFileName(const std::string& productName, const std::string& productVersion);

}  // namespace utils
