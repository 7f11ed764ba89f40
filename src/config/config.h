#pragma once
// The per-product configuration record, updates/config.yaml in the product.
#include <cstdint>
#include <map>
#include <string>
#include <utility>

namespace utils {

// One update service the product can take updates from.
struct UpdateRepository {
  bool Enabled = false;
  std::string Name;
  std::string URL;
  std::string TokenURL;
  std::string AppKey;
  std::string RefreshToken;
  std::string AccessToken;
  bool operator==(const UpdateRepository&) const = default;
};

}  // namespace utils

namespace config {

struct Product {
  std::string Pattern;
  std::string Name;
  std::string Version;
  std::string KernelVersion;
  std::string LastBackUpDir;
  int64_t LastBackUpSize = 0;
  std::string DefaultMd5;
  bool operator==(const Product&) const = default;
  // True while the product has not been registered yet.
  bool IsEmpty() const { return *this == Product{}; }
};

struct InPlaceConfig {
  std::string Username;
  std::string Channel;
  std::string ActiveProdDir;
  std::string InPlaceHome;
  std::string UUID;
  std::map<std::string, utils::UpdateRepository> Repositories;  // sorted by name
  config::Product Product;
  bool operator==(const InPlaceConfig&) const = default;

  // The enabled repository and its key; an empty pair when none is enabled.
  std::pair<std::string, utils::UpdateRepository> GetEnabledRepo() const;
  void validate() const;
};

// The one process-wide record that every stage reads, changes and writes back.
extern InPlaceConfig inPlaceConfig;

// Loads and validates updates/config.yaml from wLocalRepo (the updates directory).
InPlaceConfig LoadInPlaceConfig(const std::string& wLocalRepo);
// Creates a fresh record for the product and writes it.
InPlaceConfig CreateConfigFile(const std::string& activeProd, const std::string& inPlaceHome);
// Writes the record (mode 0600) without ever leaving a half-written file.
void WriteConfigFile(const InPlaceConfig& record, const std::string& inPlaceConfigFilePath);
// Writes the process-wide record to config.yaml of the product it names.
void SaveInPlaceConfig();

void validateEnabledRepo(const utils::UpdateRepository& repo);

// The YAML text of a record, and a record read from YAML text (lenient).
std::string SerializeConfig(const InPlaceConfig& record);
InPlaceConfig ParseConfig(const std::string& yamlText);  // throws YAML::Exception on malformed text

// A random version 4 UUID in canonical lower-case form.
std::string NewUUID();

}  // namespace config
