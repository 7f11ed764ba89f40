/*
 * Decodes the service's product reply and splits a product pattern into name and version.
 * ExtractProductInfo strips a trailing ".zip", cuts at the last hyphen and hands the rest to
 * GetProductVersionParts, which matches ProductVersionRegex and parses the numbers with
 * parseDecimal.
 */
#include "utils/productinfo.h"

#include <cerrno>
#include <cstdlib>

#include "utils/format.h"
#include "utils/json.h"

namespace utils {

void DecodeJson(const nlohmann::json& j, ProductInfo& v) {
  JsonField(j, "product-name", v.PName);
  JsonField(j, "product-version", v.PVersion);
  JsonField(j, "kernel-version", v.KernelVersion);
  JsonField(j, "qex-supported", v.QEXSupported);
  JsonField(j, "is-subscribed", v.Subscription);
  JsonField(j, "download-url", v.DownloadURL);
  JsonField(j, "jwt", v.JWT);
  JsonField(j, "md5", v.MD5);
}

const std::regex ProductVersionRegex(
    R"(([0-9]+)\.([0-9]+)\.([0-9]+)(?:\.([a-zA-Z0-9]+))?(?:\+([0-9]+))?(?:\.([a-zA-Z0-9]+))?)");

namespace {
// Accepts only a whole decimal text that fits a long long: empty input, trailing characters or an
// overflow reported by strtoll give false and leave out untouched.
bool parseDecimal(const std::string& digits, int64_t& out) {
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(digits.c_str(), &end, 10);
  if (errno != 0 || end == digits.c_str() || *end != '\0') return false;
  out = v;
  return true;
}
}  // namespace

VersionParts GetProductVersionParts(const std::string& version) {
  VersionParts parts;
  std::smatch m;
  // The grammar may match anywhere in the text, so "v1.2.3-x" still yields 1, 2 and 3; with no
  // match every field keeps its default and matched stays false.
  if (!std::regex_search(version, m, ProductVersionRegex)) return parts;
  if (!parseDecimal(m[1].str(), parts.major) || !parseDecimal(m[2].str(), parts.minor) ||
      !parseDecimal(m[3].str(), parts.release))
    return parts;
  if (m[4].matched) parts.user = m[4].str();
  parts.matched = true;
  return parts;
}

std::pair<std::string, std::string> ExtractProductInfo(const std::string& productPattern) {
  std::string text = productPattern;
  if (text.size() >= 4 && text.compare(text.size() - 4, 4, ".zip") == 0) text.resize(text.size() - 4);
  // The last hyphen splits name from version, so "my-tool-1.2.3.zip" gives {"my-tool", "1.2.3"},
  // while "tool-1.2.3-beta" keeps the whole text as the name because "beta" holds no version.
  size_t hyphen = text.rfind('-');
  if (hyphen == std::string::npos) return {text, ""};
  VersionParts parts = GetProductVersionParts(text.substr(hyphen + 1));
  if (!parts.matched) return {text, ""};
  // Build and channel groups are dropped: "tool-1.2.3.rc1+7" gives version "1.2.3.rc1".
  std::string version = parts.user.empty()
                            ? Format("%d.%d.%d", parts.major, parts.minor, parts.release)
                            : Format("%d.%d.%d.%s", parts.major, parts.minor, parts.release, parts.user);
  return {text.substr(0, hyphen), version};
}

std::string GetProductFileName(const std::string& productName, const std::string& productVersion) {
  return productName + "-" + productVersion + ".zip";
}

}  // namespace utils
