#pragma once
// The tool's own version check and the download of its new package.
#include <string>

#include "config/config.h"
#include "utils/json.h"

namespace server {

struct InPlaceVersionInfo {
  bool Compatible = false;   // "compatible"
  std::string DownloadLink;  // "download-link"
};
void DecodeJson(const nlohmann::json& j, InPlaceVersionInfo& v);

// Asks the service whether this version may go on: an empty text when it may,
// else the link of the new tool package (which may itself be empty).
std::string CheckWithQEXAdminForUpdates(const std::string& inPlaceVersion, const utils::UpdateRepository& enabledRepo);

// Saves the package at url (https only, also across redirects; status 200;
// no time limit, no credentials) into filePath.
void DownloadInPlaceClient(const std::string& filePath, const std::string& url);

}  // namespace server
