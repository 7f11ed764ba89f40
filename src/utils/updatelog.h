#pragma once
// The update log: one YAML file per completed merge, in updates/qex of the
// product, named after the timestamp of the last update merged. The newest
// one tells the product's update level and its channel.
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "utils/messages.h"

namespace utils {

struct UpdateLog {
  std::string Username;                       // "username"
  std::string Date;                           // "updated-time", RFC 3339 local time
  std::string ProductName;                    // "product-name"
  std::string ProductVersion;                 // "product-version"
  std::string PlatformName;                   // "platform-name"
  std::string PlatformVersion;                // "platform-version"
  std::vector<std::string> InstalledUpdates;  // "installed-updates"
  int64_t StartTimestamp = 0;                 // "start-timestamp"
  int64_t EndTimestamp = 0;                   // "end-timestamp"
  std::string Channel;                        // "channel"
};

// The YAML text: block style, keys in the order above, texts double-quoted,
// the timestamps as plain integers; the writer's error when it fails.
Error SerializeUpdateLog(const UpdateLog& log, std::string& yamlText);

// Reads a log leniently (unknown keys ignored, missing keys left empty); a
// text that is not YAML, or a value of the wrong kind, gives the reader's error.
Error ParseUpdateLog(const std::string& yamlText, UpdateLog& log);

// The local time t in RFC 3339 form with seconds and the numeric zone offset,
// "Z" for UTC: 2022-06-13T11:39:57+02:00.
std::string FormatRFC3339Local(std::time_t t);

}  // namespace utils
