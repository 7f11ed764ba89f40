/*
 * Reads the build settings from environment variables, using compiled-in defaults where a variable
 * is not set. The result is cached in a function-local optional, so Settings returns the same
 * object until ReloadSettings clears the cache and the next call reads the environment again.
 */
#include "config/settings.h"

#include <cstdlib>
#include <optional>

namespace config {
namespace {

std::string fromEnv(const char* name, const std::string& fallback) {
  const char* v = std::getenv(name);
  // A variable set to the empty string counts as unset and gives the fallback.
  return (v && *v) ? std::string(v) : fallback;
}

BuildSettings load() {
  BuildSettings s;
  s.serviceURL = fromEnv("ORVEX_UPDATE_URL", "https://updates.orvex.com/api");
  // The token default is built from the service URL after its override, so setting only the
  // service URL to X also moves the token URL to X/token.
  s.tokenURL = fromEnv("ORVEX_UPDATE_TOKEN_URL", s.serviceURL + "/token");
  s.appKey = fromEnv("ORVEX_UPDATE_APPKEY",
                     "b3J2ZXgtaW4tcGxhY2UtdXBkYXRlczpjN2YwYjBhZTNiNDE0OGU4OWQ1NjFhZTRmMzljZDc3MmFi");
  s.licenseURL = fromEnv("ORVEX_UPDATE_LICENSE_URL", "https://updates.orvex.com/license/LICENSE.txt");
  s.supportURL = fromEnv("ORVEX_UPDATE_SUPPORT_URL", "https://support.orvex.com");
  s.successorName = fromEnv("ORVEX_UPDATE_SUCCESSOR_NAME", "orvex-update-tool");
  s.successorAddress = fromEnv("ORVEX_UPDATE_SUCCESSOR_URL", "https://docs.orvex.com/update-tool");
  // An empty result means no key file is named.
  s.publisherKeyFile = fromEnv("ORVEX_UPDATE_PUBLISHER_KEY", "");
  s.caFile = fromEnv("ORVEX_UPDATE_CA_FILE", "");
  return s;
}

std::optional<BuildSettings>& cache() {
  static std::optional<BuildSettings> c;
  return c;
}

}  // namespace

const BuildSettings& Settings() {
  // Loads on first use only; later calls reuse the cached values.
  if (!cache()) cache() = load();
  return *cache();
}

void ReloadSettings() { cache().reset(); }

}  // namespace config
