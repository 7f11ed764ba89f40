/*
 * Turns the three YAML files of a catalog directory into a Catalog and answers lookups over it.
 * The loaders share helpers that treat a missing key and an explicit null alike, fill defaults,
 * and turn yaml-cpp conversion failures into CatalogError messages naming the file and the 1-based
 * entry, such as "accounts.yaml: account 2: 'email' missing". service.yaml must exist, while a
 * missing accounts.yaml or products.yaml reads as an empty list. Payload names pass through
 * catalogFile, which resolves them under the directory. Lookups return pointers into the Catalog's
 * vectors, usable while that Catalog lives.
 */
#include "catalog.h"

#include "util.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <cctype>

namespace service {

namespace {

namespace fs = std::filesystem;

// Reads one YAML file of the catalog; a missing optional file reads as an empty node.
YAML::Node loadFile(const fs::path& path, bool required) {
  // Only service.yaml is loaded with required set; a missing optional file yields a null node,
  // which listOf turns into an empty list.
  if (!fs::exists(path)) {
    if (required) throw CatalogError(path.filename().string() + ": file missing in " + path.parent_path().string());
    return YAML::Node();
  }
  try {
    return YAML::LoadFile(path.string());
  } catch (const YAML::Exception& e) {
    throw CatalogError(path.filename().string() + ": " + e.what());
  }
}

bool present(const YAML::Node& node, const char* key) {
  // Both "key:" with no value and "key: ~" count as absent, so they take the same defaults as a
  // missing key.
  return node[key].IsDefined() && !node[key].IsNull();
}

std::string text(const YAML::Node& node, const char* key, const std::string& where,
                 const std::string& fallback = "") {
  if (!present(node, key)) return fallback;
  // Numbers and booleans are scalars too and come back as written: "version: 2.1" gives the text
  // "2.1". Lists and mappings are refused.
  if (!node[key].IsScalar()) throw CatalogError(where + ": '" + key + "' must be a text");
  return node[key].as<std::string>();
}

std::string required(const YAML::Node& node, const char* key, const std::string& where) {
  // Only absence and null are refused; a quoted empty text "" passes.
  if (!present(node, key)) throw CatalogError(where + ": '" + key + "' missing");
  return text(node, key, where);
}

std::optional<std::string> optionalText(const YAML::Node& node, const char* key, const std::string& where) {
  // Three outcomes: key absent gives nullopt, key given without a value gives an empty text,
  // otherwise the text, so callers can tell "not set" from "set to nothing".
  if (!node[key].IsDefined()) return std::nullopt;
  if (node[key].IsNull()) return std::string();
  return text(node, key, where);
}

bool flag(const YAML::Node& node, const char* key, const std::string& where, bool fallback) {
  if (!present(node, key)) return fallback;
  try {
    return node[key].as<bool>();
  } catch (const YAML::Exception&) {
    throw CatalogError(where + ": '" + key + "' must be true or false");
  }
}

int64_t integer(const YAML::Node& node, const char* key, const std::string& where) {
  if (!present(node, key)) throw CatalogError(where + ": '" + key + "' missing");
  try {
    // A fraction such as 12.5 or a word fails the conversion and is reported as not an integer.
    return node[key].as<int64_t>();
  } catch (const YAML::Exception&) {
    throw CatalogError(where + ": '" + key + "' must be an integer");
  }
}

std::vector<std::string> textList(const YAML::Node& node, const char* key, const std::string& where) {
  std::vector<std::string> out;
  if (!present(node, key)) return out;
  // An absent key gives an empty list, but a single text in place of a list is an error rather
  // than a one-item list.
  if (!node[key].IsSequence()) throw CatalogError(where + ": '" + key + "' must be a list");
  for (const auto& item : node[key]) {
    if (!item.IsScalar()) throw CatalogError(where + ": '" + key + "' must list texts");
    out.push_back(item.as<std::string>());
  }
  return out;
}

// Catalog files name their payloads relative to the catalog; a name that leaves the catalog
// directory is refused so that the service serves nothing from elsewhere.
fs::path catalogFile(const fs::path& dir, const YAML::Node& node, const char* key, const std::string& where) {
  std::string name = text(node, key, where);
  // An empty name means nothing is served; callers test for the empty path.
  if (name.empty()) return {};
  fs::path relative(name);
  if (relative.is_absolute()) throw CatalogError(where + ": '" + key + "' must be relative to the catalog");
  fs::path normal = relative.lexically_normal();
  // Normalising first removes inner "..": "files/../pkg.zip" becomes "pkg.zip" and is kept, while
  // "../pkg.zip" or "a/../../pkg.zip" start with ".." and are refused.
  if (normal.empty() || *normal.begin() == "..") {
    throw CatalogError(where + ": '" + key + "' leaves the catalog directory");
  }
  return dir / normal;
}

// Lists may stand at the top of a file or under one key ("accounts:", "products:").
YAML::Node listOf(const YAML::Node& root, const char* key, const std::string& file) {
  if (!root.IsDefined() || root.IsNull()) return YAML::Node(YAML::NodeType::Sequence);
  // A mapping is read through its key; any other root is taken as the list itself, so a file
  // holding a single scalar fails the sequence test below.
  YAML::Node list = root.IsMap() ? root[key] : root;
  if (!list.IsDefined() || list.IsNull()) return YAML::Node(YAML::NodeType::Sequence);
  if (!list.IsSequence()) throw CatalogError(file + ": expected a list of " + key);
  return list;
}

Settings loadSettings(const fs::path& dir) {
  const std::string where = "service.yaml";
  YAML::Node root = loadFile(dir / where, true);
  if (!root.IsMap()) throw CatalogError(where + ": expected a mapping");
  Settings s;
  s.appkey = required(root, "appkey", where);
  s.signingKey = text(root, "signing-key", where);
  s.defaultChannel = text(root, "default-channel", where);
  // Tested with present so that an absent or null key leaves the optional empty rather than
  // holding an empty text.
  if (present(root, "default-channel-error")) s.defaultChannelError = text(root, "default-channel-error", where);
  s.toolCompatible = flag(root, "tool-compatible", where, true);
  // Left unset when the key is absent, while "[]" gives a set but empty list, so the two stay
  // distinct.
  if (present(root, "tool-compatible-versions")) {
    s.toolCompatibleVersions = textList(root, "tool-compatible-versions", where);
  }
  s.toolPackage = catalogFile(dir, root, "tool-package", where);
  s.toolDownloadLink = optionalText(root, "tool-download-link", where);
  s.license = catalogFile(dir, root, "license", where);
  s.reportContentDisposition = optionalText(root, "report-content-disposition", where);
  s.reportPdf = catalogFile(dir, root, "report-pdf", where);
  return s;
}

std::vector<Account> loadAccounts(const fs::path& dir) {
  const std::string file = "accounts.yaml";
  YAML::Node list = listOf(loadFile(dir / file, false), "accounts", file);
  std::vector<Account> accounts;
  for (size_t i = 0; i < list.size(); ++i) {
    const YAML::Node node = list[i];
    std::string where = file + ": account " + std::to_string(i + 1);
    if (!node.IsMap()) throw CatalogError(where + ": expected a mapping");
    Account a;
    a.email = required(node, "email", where);
    a.password = required(node, "password", where);
    // The default oxid follows the entry's 1-based position: the third account gets "OX-100003",
    // so reordering the file changes it.
    a.oxid = text(node, "oxid", where, "OX-" + std::to_string(100000 + i + 1));
    a.statusMessage = text(node, "status-message", where,
                           "Your Orvex subscription does not include updates for this product on this channel.");
    // Without "rights" the account keeps allRights true from its default. "rights: []" sets it
    // false with no rights, so MayUse then refuses every product.
    if (present(node, "rights")) {
      const YAML::Node rights = node["rights"];
      if (rights.IsScalar() && rights.as<std::string>() == "*") {
        a.allRights = true;
      } else if (rights.IsSequence()) {
        a.allRights = false;
        for (size_t j = 0; j < rights.size(); ++j) {
          std::string rw = where + ": right " + std::to_string(j + 1);
          if (!rights[j].IsMap()) throw CatalogError(rw + ": expected a mapping");
          Right r;
          r.product = required(rights[j], "product", rw);
          r.version = text(rights[j], "version", rw);
          r.channels = textList(rights[j], "channels", rw);
          a.rights.push_back(std::move(r));
        }
      } else {
        throw CatalogError(where + ": 'rights' must be \"*\" or a list");
      }
    }
    accounts.push_back(std::move(a));
  }
  return accounts;
}

ChannelSettings loadChannel(const YAML::Node& node, const std::string& where) {
  ChannelSettings c;
  // A channel given with no value gets all-empty settings.
  if (!node.IsDefined() || node.IsNull()) return c;
  if (!node.IsMap()) throw CatalogError(where + ": expected a mapping");
  c.checkMessage = text(node, "check-message", where);
  c.securityMessage = text(node, "security-message", where);
  c.gracePeriodMessage = text(node, "grace-period-message", where);
  c.platformName = text(node, "platform-name", where);
  c.platformVersion = text(node, "platform-version", where);
  c.environment = text(node, "environment", where);
  c.updateSummaryMessage = text(node, "update-summary-message", where);
  c.updateSecurityMessage = text(node, "update-security-message", where);
  return c;
}

Update loadUpdate(const fs::path& dir, const YAML::Node& node, const std::string& where) {
  if (!node.IsMap()) throw CatalogError(where + ": expected a mapping");
  Update u;
  u.channel = required(node, "channel", where);
  // "number" is kept as text, so "1.10" and "1.1" stay distinct; "timestamp" must be an integer.
  u.number = required(node, "number", where);
  u.timestamp = integer(node, "timestamp", where);
  u.archive = catalogFile(dir, node, "archive", where);
  // md5 stays unset unless given, and UpdateMD5 then hashes the archive file.
  if (present(node, "md5")) u.md5 = text(node, "md5", where);
  u.updateType = text(node, "update-type", where, "regular");
  u.lifecycleState = text(node, "lifecycle-state", where, "released");
  u.isPartial = flag(node, "is-partial", where, false);
  u.downloadAuth = flag(node, "download-auth", where, true);
  u.addedFiles = textList(node, "added-files", where);
  u.modifiedFiles = textList(node, "modified-files", where);
  u.removedFiles = textList(node, "removed-files", where);
  return u;
}

std::vector<Product> loadProducts(const fs::path& dir) {
  const std::string file = "products.yaml";
  YAML::Node list = listOf(loadFile(dir / file, false), "products", file);
  std::vector<Product> products;
  for (size_t i = 0; i < list.size(); ++i) {
    const YAML::Node node = list[i];
    std::string where = file + ": product " + std::to_string(i + 1);
    if (!node.IsMap()) throw CatalogError(where + ": expected a mapping");
    Product p;
    p.name = required(node, "name", where);
    p.version = text(node, "version", where);
    p.kernelVersion = text(node, "kernel-version", where);
    p.platformName = text(node, "platform-name", where, "talvek");
    p.qexSupported = flag(node, "qex-supported", where, true);
    // Left unset unless the key is given, keeping "not stated" apart from true and false.
    if (present(node, "is-subscribed")) p.isSubscribed = flag(node, "is-subscribed", where, true);
    p.distribution = catalogFile(dir, node, "distribution", where);
    if (present(node, "md5")) p.md5 = text(node, "md5", where);
    p.downloadAuth = flag(node, "download-auth", where, true);
    if (present(node, "channels")) {
      const YAML::Node channels = node["channels"];
      if (channels.IsSequence()) {
        // The list form gives names only, with empty settings; an item that is not a scalar throws
        // a yaml-cpp exception that LoadCatalog reports as an unexpected value.
        for (const auto& name : channels) p.channels.emplace_back(name.as<std::string>(), ChannelSettings{});
      } else if (channels.IsMap()) {
        for (const auto& entry : channels) {
          std::string name = entry.first.as<std::string>();
          // The mapping form reads each value as that channel's settings, with the channel name in
          // any error.
          p.channels.emplace_back(name, loadChannel(entry.second, where + ": channel " + name));
        }
      } else {
        throw CatalogError(where + ": 'channels' must be a list or a mapping");
      }
    }
    if (present(node, "updates")) {
      const YAML::Node updates = node["updates"];
      if (!updates.IsSequence()) throw CatalogError(where + ": 'updates' must be a list");
      for (size_t j = 0; j < updates.size(); ++j) {
        p.updates.push_back(loadUpdate(dir, updates[j], where + ": update " + std::to_string(j + 1)));
      }
    }
    products.push_back(std::move(p));
  }
  return products;
}

std::string lower(std::string s) {
  // Converting to unsigned char keeps std::tolower defined for bytes above 127; only letters the
  // current C locale knows change case.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

}  // namespace

Catalog LoadCatalog(const fs::path& dir) {
  Catalog catalog;
  catalog.dir = dir;
  // The files are read in this order, so an error in service.yaml hides any error in the other
  // two.
  try {
    catalog.settings = loadSettings(dir);
    catalog.accounts = loadAccounts(dir);
    catalog.products = loadProducts(dir);
  } catch (const YAML::Exception& e) {
    // A value of an unexpected shape that the checks above did not foresee.
    throw CatalogError(std::string("unexpected value: ") + e.what());
  }
  return catalog;
}

const Account* FindAccount(const Catalog& catalog, const std::string& email) {
  // Both sides are lowered, so an e-mail typed in mixed case still finds its account; of two
  // entries differing only in case, the first in the file wins.
  std::string wanted = lower(email);
  for (const auto& a : catalog.accounts) {
    if (lower(a.email) == wanted) return &a;
  }
  return nullptr;
}

const Product* FindProduct(const Catalog& catalog, const std::string& name, const std::string& version) {
  // Products are searched in file order and the first match is returned.
  for (const auto& p : catalog.products) {
    if (p.name == name && (version.empty() || p.version == version)) return &p;
  }
  return nullptr;
}

// Order is declared channels, then the channels of updates, then the default; empty names and
// repeats are dropped. E.g. declared [stable], updates on beta and stable, default stable give
// [stable, beta].
std::vector<std::string> ProductChannels(const Catalog& catalog, const Product& product) {
  std::vector<std::string> out;
  auto add = [&out](const std::string& c) {
    if (!c.empty() && std::find(out.begin(), out.end(), c) == out.end()) out.push_back(c);
  };
  for (const auto& c : product.channels) add(c.first);
  for (const auto& u : product.updates) add(u.channel);
  add(catalog.settings.defaultChannel);
  return out;
}

bool HasChannel(const Catalog& catalog, const Product& product, const std::string& channel) {
  auto channels = ProductChannels(catalog, product);
  return std::find(channels.begin(), channels.end(), channel) != channels.end();
}

ChannelSettings SettingsOf(const Product& product, const std::string& channel) {
  for (const auto& c : product.channels) {
    if (c.first == channel) return c.second;
  }
  // A channel offered only through updates or the default has no declared entry and gets all-empty
  // settings.
  return {};
}

// Rights are tried in order and the first that fits grants use. Example: a right with product P,
// empty version and channels [beta] grants P of any version on beta, or when channel is empty, but
// not on stable; a channel entry "*" grants every channel.
bool MayUse(const Account& account, const Product& product, const std::string& channel) {
  if (account.allRights) return true;
  for (const auto& r : account.rights) {
    if (r.product != product.name) continue;
    if (!r.version.empty() && r.version != product.version) continue;
    if (channel.empty() || r.channels.empty()) return true;
    for (const auto& c : r.channels) {
      if (c == "*" || c == channel) return true;
    }
  }
  return false;
}

std::string ProductMD5(const Product& product) {
  // A catalog md5 wins even if the file differs from it; with neither an md5 nor a file the result
  // is an empty text.
  if (product.md5) return *product.md5;
  return product.distribution.empty() ? "" : FileMD5(product.distribution);
}

std::string UpdateMD5(const Update& update) {
  if (update.md5) return *update.md5;
  return update.archive.empty() ? "" : FileMD5(update.archive);
}

}  // namespace service
