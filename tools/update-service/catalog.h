// The catalog: the plain files that say what the stand-in service knows (accounts, products,
// updates, settings). It is read afresh for every request, so a test may edit it while the
// service runs. README.md describes the files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace service {

struct CatalogError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// What an account may update: one product (any version when version is empty) on the listed
// channels (every channel when the list is empty).
struct Right {
  std::string product;
  std::string version;
  std::vector<std::string> channels;
};

struct Account {
  std::string email;
  std::string password;
  std::string oxid;
  std::string statusMessage;  // shown when the account may not use a product or channel
  bool allRights = true;      // rights "*" (or none given): every product on every channel
  std::vector<Right> rights;
};

// Texts and platform of one product on one channel; empty texts fall back to the defaults.
struct ChannelSettings {
  std::string checkMessage;
  std::string securityMessage;
  std::string gracePeriodMessage;
  std::string platformName;
  std::string platformVersion;
  std::string environment;
  std::string updateSummaryMessage;
  std::string updateSecurityMessage;
};

struct Update {
  std::string channel;
  std::string number;
  int64_t timestamp = 0;
  std::filesystem::path archive;  // absolute; empty when none is served
  std::optional<std::string> md5;
  std::string updateType;
  std::string lifecycleState;
  bool isPartial = false;
  bool downloadAuth = true;
  std::vector<std::string> addedFiles;
  std::vector<std::string> modifiedFiles;
  std::vector<std::string> removedFiles;
};

struct Product {
  std::string name;
  std::string version;
  std::string kernelVersion;
  std::string platformName;
  bool qexSupported = true;
  std::optional<bool> isSubscribed;
  std::filesystem::path distribution;  // absolute; empty when none is served
  std::optional<std::string> md5;
  bool downloadAuth = true;
  std::vector<std::pair<std::string, ChannelSettings>> channels;
  std::vector<Update> updates;
};

struct Settings {
  std::string appkey;
  std::string signingKey;
  std::string defaultChannel;
  std::optional<std::string> defaultChannelError;
  bool toolCompatible = true;
  std::optional<std::vector<std::string>> toolCompatibleVersions;
  std::filesystem::path toolPackage;
  std::optional<std::string> toolDownloadLink;
  std::filesystem::path license;
  std::optional<std::string> reportContentDisposition;
  std::filesystem::path reportPdf;
};

struct Catalog {
  std::filesystem::path dir;
  Settings settings;
  std::vector<Account> accounts;
  std::vector<Product> products;
};

// Reads service.yaml, accounts.yaml and products.yaml of dir; throws CatalogError naming the
// file and entry at fault.
Catalog LoadCatalog(const std::filesystem::path& dir);

// Lookups. Account e-mails compare without regard to letter case; everything else exactly.
const Account* FindAccount(const Catalog& catalog, const std::string& email);
// With an empty version: the first product of that name.
const Product* FindProduct(const Catalog& catalog, const std::string& name, const std::string& version);

// Channels a product is offered on: those declared, those its updates use, and the default.
std::vector<std::string> ProductChannels(const Catalog& catalog, const Product& product);
bool HasChannel(const Catalog& catalog, const Product& product, const std::string& channel);
ChannelSettings SettingsOf(const Product& product, const std::string& channel);

// Whether the account may take updates of the product on the channel (any channel when empty).
bool MayUse(const Account& account, const Product& product, const std::string& channel);

// MD5 of the distribution or archive: the catalog's value when given, else the file's own.
std::string ProductMD5(const Product& product);
std::string UpdateMD5(const Update& update);

}  // namespace service
