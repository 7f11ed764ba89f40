/*
 * Converts the per-product record to and from YAML with yaml-cpp and keeps the single process-wide
 * copy in inPlaceConfig. LoadInPlaceConfig reads config.yaml, turns it into a record with
 * ParseConfig and then requires exactly one enabled, complete repository. CreateConfigFile builds
 * a first-run record instead; both clear the global before filling it. WriteConfigFile serialises
 * through SerializeConfig and replaces the file atomically with mode 0600. Parsing accepts missing
 * keys but throws YAML exceptions on values of the wrong shape, and every failure here ends the
 * run rather than returning an error.
 */
#include "config/config.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <yaml-cpp/yaml.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

#include "config/layout.h"
#include "config/settings.h"
#include "utils/atomicfile.h"
#include "utils/fileops.h"
#include "utils/messages.h"
#include "utils/paths.h"
#include "utils/random.h"
#include "utils/yamltext.h"

namespace config {

InPlaceConfig inPlaceConfig;

namespace {

// A record field missing from the file stays empty; a present one must have
// the right shape, as a strict decoder would insist.
std::string text(const YAML::Node& map, const char* key) {
  // An absent key and an explicit null both read as the empty string.
  YAML::Node n = map[key];
  if (!n || n.IsNull()) return "";
  return utils::ScalarText(n);
}

YAML::Node mapping(const YAML::Node& parent, const char* key) {
  YAML::Node n = parent[key];
  // Absent or null sections are passed back unchanged and the caller skips them; a scalar or
  // sequence throws, carrying the position in the text.
  if (n && !n.IsNull() && !n.IsMap()) throw YAML::TypedBadConversion<std::map<std::string, std::string>>(n.Mark());
  return n;
}

utils::UpdateRepository parseRepository(const YAML::Node& n) {
  utils::UpdateRepository r;
  if (!n || n.IsNull()) return r;
  // A repository entry that is not a mapping is rejected rather than skipped.
  if (!n.IsMap()) throw YAML::TypedBadConversion<utils::UpdateRepository>(n.Mark());
  // Enabled stays false when the key is missing; as<bool> throws on a value that is not a YAML
  // boolean.
  if (YAML::Node e = n["enabled"]; e && !e.IsNull()) r.Enabled = e.as<bool>();
  r.Name = text(n, "name");
  r.URL = text(n, "url");
  r.TokenURL = text(n, "tokenurl");
  r.AppKey = text(n, "appkey");
  r.RefreshToken = text(n, "refreshtoken");
  r.AccessToken = text(n, "accesstoken");
  return r;
}

void emitText(YAML::Emitter& out, const char* key, const std::string& value) {
  out << YAML::Key << key << YAML::Value;
  // An empty value is written as a quoted empty string, so every key is always present in the file
  // with a string value.
  if (value.empty())
    out << YAML::DoubleQuoted << "";
  else
    utils::EmitText(out, value, utils::TextStyle::Plain);
}

std::string configPathOf(const InPlaceConfig& c) { return ConfigFilePath(c.ActiveProdDir); }

}  // namespace

std::string SerializeConfig(const InPlaceConfig& c) {
  YAML::Emitter out;
  out.SetIndent(2);
  out << YAML::BeginMap;
  emitText(out, "username", c.Username);
  emitText(out, "channel", c.Channel);
  emitText(out, "active.prod", c.ActiveProdDir);
  emitText(out, "orvex.updates", c.InPlaceHome);
  emitText(out, "uuid", c.UUID);
  out << YAML::Key << "repositories" << YAML::Value << YAML::BeginMap;
  // Repositories is a std::map, so entries are written in name order and the same record always
  // gives the same text.
  for (const auto& [name, r] : c.Repositories) {
    utils::EmitKey(out, name, utils::TextStyle::Plain);
    out << YAML::Value << YAML::BeginMap;
    out << YAML::Key << "enabled" << YAML::Value << YAML::TrueFalseBool << r.Enabled;
    emitText(out, "name", r.Name);
    emitText(out, "url", r.URL);
    emitText(out, "tokenurl", r.TokenURL);
    emitText(out, "appkey", r.AppKey);
    emitText(out, "refreshtoken", r.RefreshToken);
    emitText(out, "accesstoken", r.AccessToken);
    out << YAML::EndMap;
  }
  out << YAML::EndMap;
  out << YAML::Key << "product" << YAML::Value << YAML::BeginMap;
  emitText(out, "pattern", c.Product.Pattern);
  emitText(out, "name", c.Product.Name);
  emitText(out, "version", c.Product.Version);
  emitText(out, "kernel-version", c.Product.KernelVersion);
  emitText(out, "last.backup", c.Product.LastBackUpDir);
  // The size is written as a plain integer so ParseConfig can read it back with as<int64_t>.
  out << YAML::Key << "last.backup.size" << YAML::Value << c.Product.LastBackUpSize;
  emitText(out, "default.md5", c.Product.DefaultMd5);
  out << YAML::EndMap;
  out << YAML::EndMap;
  // Emitter errors become an exception that WriteConfigFile turns into an exit.
  if (!out.good()) throw std::runtime_error(out.GetLastError());
  return std::string(out.c_str()) + "\n";
}

InPlaceConfig ParseConfig(const std::string& yamlText) {
  InPlaceConfig c;
  YAML::Node root = YAML::Load(yamlText);
  // An empty document gives a default record instead of an error; validation later rejects it for
  // having no enabled repository.
  if (!root || root.IsNull()) return c;
  if (!root.IsMap()) throw YAML::TypedBadConversion<InPlaceConfig>(root.Mark());
  c.Username = text(root, "username");
  c.Channel = text(root, "channel");
  c.ActiveProdDir = text(root, "active.prod");
  c.InPlaceHome = text(root, "orvex.updates");
  c.UUID = text(root, "uuid");
  if (YAML::Node repos = mapping(root, "repositories"); repos && repos.IsMap()) {
    // Each key becomes the repository's map key, and its value is parsed on its own, so one badly
    // shaped entry fails the whole load.
    for (const auto& kv : repos) c.Repositories[utils::ScalarText(kv.first)] = parseRepository(kv.second);
  }
  if (YAML::Node p = mapping(root, "product"); p && p.IsMap()) {
    c.Product.Pattern = text(p, "pattern");
    c.Product.Name = text(p, "name");
    c.Product.Version = text(p, "version");
    c.Product.KernelVersion = text(p, "kernel-version");
    c.Product.LastBackUpDir = text(p, "last.backup");
    // A size that is not an integer throws here; a missing one stays 0.
    if (YAML::Node s = p["last.backup.size"]; s && !s.IsNull()) c.Product.LastBackUpSize = s.as<int64_t>();
    c.Product.DefaultMd5 = text(p, "default.md5");
  }
  return c;
}

// Walks every repository: a second enabled one ends the run, and none gives a pair whose
// repository has Enabled false and empty fields.
std::pair<std::string, utils::UpdateRepository> InPlaceConfig::GetEnabledRepo() const {
  std::pair<std::string, utils::UpdateRepository> found;
  bool seen = false;
  for (const auto& [name, repo] : Repositories) {
    if (!repo.Enabled) continue;
    if (seen)
      utils::HandleErrorAndExit(
          "more than one enabled repositories in in-place configuration file. Only one can be enabled at a given "
          "time. ");
    found = {name, repo};
    seen = true;
  }
  return found;
}

void validateEnabledRepo(const utils::UpdateRepository& repo) {
  if (repo.URL.empty()) utils::HandleErrorAndExit("invalid repository found. Missing value for 'url' element.");
  if (repo.TokenURL.empty())
    utils::HandleErrorAndExit("invalid repository found. Missing value for 'tokenurl' element.");
  if (repo.AppKey.empty()) utils::HandleErrorAndExit("invalid repository found. Missing value for 'appkey' element.");
}

// Requires exactly one enabled repository; the file path is built only for the error messages.
void InPlaceConfig::validate() const {
  const std::string path = configPathOf(*this);
  const utils::UpdateRepository* enabled = nullptr;
  for (const auto& [name, repo] : Repositories) {
    if (!repo.Enabled) continue;
    if (enabled)
      utils::HandleErrorAndExit(utils::Format(
          "found multiple enabled repositories in '%v'. Only one can be enabled at a given time. ", path));
    // Pointing into Repositories is fine here because the map is not changed while the pointer is
    // used.
    enabled = &repo;
  }
  if (!enabled)
    utils::HandleErrorAndExit(
        utils::Format("no enabled repository found in '%v'. At leaset one repository should be enabled.", path));
  utils::Logln("Validating enabled repository in in-place config file.");
  validateEnabledRepo(*enabled);
  utils::Logln("Validating enabled repository in in-place config file completed successfully.");
}

InPlaceConfig LoadInPlaceConfig(const std::string& wLocalRepo) {
  // The global is cleared first so that nothing from an earlier load survives a load that fails
  // partway.
  inPlaceConfig = InPlaceConfig{};
  const std::string path = utils::JoinPath(wLocalRepo, "config.yaml");
  if (!utils::IsFileExist(path)) utils::HandleErrorAndExit("config.yaml not found");
  utils::Logln("Loading in-place config file...");
  const std::string bytes = utils::ReadFile(path);
  utils::Logln("Loading in-place config file completed successfully");
  try {
    // Conversion errors from as<> and the shape checks are YAML::Exception types too, so all of
    // them land in the handler below.
    inPlaceConfig = ParseConfig(bytes);
  } catch (const YAML::Exception& e) {
    inPlaceConfig = InPlaceConfig{};
    utils::HandleErrorAndExit(utils::Format("unable to load in-place configuration from '%v'.", path), e.what());
  }
  utils::Logln("Validating in-place config file...");
  inPlaceConfig.validate();
  utils::Logln("Validating in-place config file completed successfully.");
  return inPlaceConfig;
}

// Builds a record with a fresh UUID and a single enabled default repository whose URLs and key
// come from the build settings, then writes it to the product's config.yaml.
InPlaceConfig CreateConfigFile(const std::string& activeProd, const std::string& inPlaceHome) {
  inPlaceConfig = InPlaceConfig{};
  utils::Logln("In-place config file does not exists, populating config.yaml");
  const BuildSettings& s = Settings();
  inPlaceConfig.ActiveProdDir = activeProd;
  inPlaceConfig.InPlaceHome = inPlaceHome;
  inPlaceConfig.UUID = NewUUID();
  utils::UpdateRepository repo;
  repo.Enabled = true;
  repo.Name = "Orvex Update Repository";
  repo.URL = s.serviceURL;
  repo.TokenURL = s.tokenURL;
  repo.AppKey = s.appKey;
  inPlaceConfig.Repositories["orvex"] = repo;
  WriteConfigFile(inPlaceConfig, ConfigFilePath(activeProd));
  return inPlaceConfig;
}

void WriteConfigFile(const InPlaceConfig& record, const std::string& path) {
  utils::Logf("Writing the in-place config file to : %s.\n", path);
  std::string bytes;
  try {
    bytes = SerializeConfig(record);
  } catch (const std::exception& e) {
    utils::HandleErrorAndExit("unable to create in-place configuration.", e.what());
  }
  // The file holds the installation's identity and tokens: a failed or
  // interrupted write must never leave it half-written, so write a private
  // temporary file beside it and rename it over the old one.
  if (utils::Error err = utils::WriteFileAtomic(path, bytes, 0600))
    utils::HandleErrorAndExit(utils::Format("unable to write to file '%v'", path), err);
  utils::Logf("Writing the in-place config file to : %s completed successfully.\n", path);
}

// Writes to the product named in the global record itself, so ActiveProdDir must be set before
// this is called.
void SaveInPlaceConfig() { WriteConfigFile(inPlaceConfig, ConfigFilePath(inPlaceConfig.ActiveProdDir)); }

std::string NewUUID() {
  unsigned char b[16];
  utils::RandomBytes(b, sizeof b);
  // For example 0xA7 becomes 0x47: the top four bits are replaced, so the 13th hex digit is always
  // 4.
  b[6] = (b[6] & 0x0f) | 0x40;  // version 4
  // For example 0xFF becomes 0xBF: the top two bits are forced to binary 10.
  b[8] = (b[8] & 0x3f) | 0x80;  // RFC 4122 variant
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (int i = 0; i < 16; ++i) {
    // Dashes go before bytes 4, 6, 8 and 10, which gives groups of 8-4-4-4-12 hex digits, 36
    // characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) s += '-';
    s += hex[b[i] >> 4];
    s += hex[b[i] & 15];
  }
  return s;
}

}  // namespace config
