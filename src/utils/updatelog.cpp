/*
 * Converts an UpdateLog to and from YAML text and formats local times for its date field.
 * Serializing writes the keys in a fixed order with every text double-quoted. Parsing reads each
 * known key through small helpers that treat an absent or null value as empty and throw a yaml-cpp
 * exception for a value of the wrong kind. ParseUpdateLog catches that exception and returns it as
 * the error.
 */
#include "utils/updatelog.h"

#include <yaml-cpp/yaml.h>

#include <cstdio>
#include <cstdlib>

namespace utils {

namespace {

void emitText(YAML::Emitter& out, const char* key, const std::string& value) {
  out << YAML::Key << key << YAML::Value << YAML::DoubleQuoted << value;
}

// A map or sequence where a text belongs throws, and ParseUpdateLog's catch turns that into the
// returned error.
std::string text(const YAML::Node& map, const char* key) {
  YAML::Node n = map[key];
  if (!n || n.IsNull()) return {};
  if (!n.IsScalar()) throw YAML::TypedBadConversion<std::string>(n.Mark());
  return n.Scalar();
}

int64_t integer(const YAML::Node& map, const char* key) {
  YAML::Node n = map[key];
  if (!n || n.IsNull()) return 0;
  if (!n.IsScalar()) throw YAML::TypedBadConversion<int64_t>(n.Mark());
  // A scalar that is not an integer, such as "12a", also throws here from yaml-cpp's conversion.
  return n.as<int64_t>();
}

std::vector<std::string> texts(const YAML::Node& map, const char* key) {
  std::vector<std::string> out;
  YAML::Node n = map[key];
  if (!n || n.IsNull()) return out;
  if (!n.IsSequence()) throw YAML::TypedBadConversion<std::vector<std::string>>(n.Mark());
  for (const YAML::Node& item : n) {
    // A null item becomes an empty string, so the positions of the later items stay as they were.
    if (item.IsNull()) {
      out.emplace_back();
      continue;
    }
    if (!item.IsScalar()) throw YAML::TypedBadConversion<std::string>(item.Mark());
    out.push_back(item.Scalar());
  }
  return out;
}

}  // namespace

Error SerializeUpdateLog(const UpdateLog& log, std::string& yamlText) {
  YAML::Emitter out;
  out.SetIndent(2);
  out << YAML::BeginMap;
  emitText(out, "username", log.Username);
  emitText(out, "updated-time", log.Date);
  emitText(out, "product-name", log.ProductName);
  emitText(out, "product-version", log.ProductVersion);
  emitText(out, "platform-name", log.PlatformName);
  emitText(out, "platform-version", log.PlatformVersion);
  out << YAML::Key << "installed-updates" << YAML::Value;
  // An empty list is written in flow form, "installed-updates: []", which reads back as an empty
  // sequence.
  if (log.InstalledUpdates.empty()) {
    out << YAML::Flow << YAML::BeginSeq << YAML::EndSeq;
  } else {
    out << YAML::BeginSeq;
    for (const std::string& no : log.InstalledUpdates) out << YAML::DoubleQuoted << no;
    out << YAML::EndSeq;
  }
  out << YAML::Key << "start-timestamp" << YAML::Value << log.StartTimestamp;
  out << YAML::Key << "end-timestamp" << YAML::Value << log.EndTimestamp;
  emitText(out, "channel", log.Channel);
  out << YAML::EndMap;
  if (!out.good()) return out.GetLastError();
  // The emitter's text has no final newline, so one is added.
  yamlText = std::string(out.c_str()) + "\n";
  return std::nullopt;
}

Error ParseUpdateLog(const std::string& yamlText, UpdateLog& log) {
  try {
    YAML::Node root = YAML::Load(yamlText);
    UpdateLog parsed;
    // An empty or null document leaves every field at its default.
    if (root && !root.IsNull()) {
      if (!root.IsMap()) throw YAML::TypedBadConversion<UpdateLog>(root.Mark());
      parsed.Username = text(root, "username");
      parsed.Date = text(root, "updated-time");
      parsed.ProductName = text(root, "product-name");
      parsed.ProductVersion = text(root, "product-version");
      parsed.PlatformName = text(root, "platform-name");
      parsed.PlatformVersion = text(root, "platform-version");
      parsed.InstalledUpdates = texts(root, "installed-updates");
      parsed.StartTimestamp = integer(root, "start-timestamp");
      parsed.EndTimestamp = integer(root, "end-timestamp");
      parsed.Channel = text(root, "channel");
    }
    // The log is filled from a separate value, so on any error the caller's log is left unchanged.
    log = std::move(parsed);
  } catch (const YAML::Exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

std::string FormatRFC3339Local(std::time_t t) {
  struct tm local {};
  ::localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%S", &local);
  // tm_gmtoff is in seconds east of UTC. For example, 7200 gives "+02:00" and -19800 gives
  // "-05:30", since 19800 / 3600 = 5 and (19800 % 3600) / 60 = 30.
  long offset = local.tm_gmtoff;
  if (offset == 0) return std::string(stamp) + "Z";
  char zone[32];
  char sign = offset < 0 ? '-' : '+';
  long abs = offset < 0 ? -offset : offset;
  std::snprintf(zone, sizeof zone, "%c%02ld:%02ld", sign, abs / 3600, (abs % 3600) / 60);
  return std::string(stamp) + zone;
}

}  // namespace utils
