#pragma once
// Build settings: compiled-in defaults, each overridable by an environment
// variable so that an installation (or a test) can point the tool elsewhere.
#include <string>

namespace config {

struct BuildSettings {
  std::string serviceURL;        // ORVEX_UPDATE_URL
  std::string tokenURL;          // ORVEX_UPDATE_TOKEN_URL
  std::string appKey;            // ORVEX_UPDATE_APPKEY
  std::string licenseURL;        // ORVEX_UPDATE_LICENSE_URL
  std::string supportURL;        // ORVEX_UPDATE_SUPPORT_URL
  std::string successorName;     // ORVEX_UPDATE_SUCCESSOR_NAME
  std::string successorAddress;  // ORVEX_UPDATE_SUCCESSOR_URL
  std::string publisherKeyFile;  // ORVEX_UPDATE_PUBLISHER_KEY (PEM Ed25519 public key)
  std::string caFile;            // ORVEX_UPDATE_CA_FILE (extra trusted PEM CA bundle)
};

// The public key of the tool's publisher, used when ORVEX_UPDATE_PUBLISHER_KEY
// names no other: new versions of the tool must be signed with its private key.
inline constexpr const char* DefaultPublisherKeyPEM =
    "-----BEGIN PUBLIC KEY-----\n"
    "MCowBQYDK2VwAyEAF5W8dDy8Otb7X6VuKVzzZTcxbyRfy3QV+BRezQVsNCE=\n"
    "-----END PUBLIC KEY-----\n";

// Read once per process; later calls return the same values.
const BuildSettings& Settings();

// For tests: forget the cached values so the environment is read again.
void ReloadSettings();

}  // namespace config
