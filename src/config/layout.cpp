/*
 * Builds the product and tool-home paths with utils::JoinPath, mostly from the record's
 * ActiveProdDir, InPlaceHome, Product.Pattern and UUID. The helpers nest: the work directory sits
 * inside the product directory, which sits inside the products directory, so changing one level
 * moves everything below it. Names that come from the update service pass through requireElement
 * before they are joined, and the run ends on any name that is not a single plain path element.
 */
#include "config/layout.h"

#include "utils/messages.h"
#include "utils/paths.h"

namespace config {

using utils::JoinPath;

std::string ProductUpdatesDir(const std::string& activeProd) { return JoinPath(activeProd, "updates"); }
std::string ConfigFilePath(const std::string& activeProd) { return JoinPath(activeProd, "updates", "config.yaml"); }
std::string ProductTxtPath(const std::string& activeProd) { return JoinPath(activeProd, "updates", "product.txt"); }
std::string BinDir(const InPlaceConfig& c) { return JoinPath(c.ActiveProdDir, "bin"); }
std::string ProductTmpDir(const InPlaceConfig& c) { return JoinPath(c.ActiveProdDir, "tmp"); }
std::string SummaryDir(const InPlaceConfig& c) { return JoinPath(c.ActiveProdDir, "updates", "summary"); }
std::string QexDir(const InPlaceConfig& c) { return JoinPath(c.ActiveProdDir, "updates", "qex"); }
std::string BackupConfigDir(const InPlaceConfig& c) {
  return JoinPath(c.ActiveProdDir, "updates", "backup-config-dir");
}

std::string ToolHome(const std::string& userHome) { return JoinPath(userHome, ToolHomeName); }
std::string ProductsDir(const InPlaceConfig& c) { return JoinPath(c.InPlaceHome, "products"); }
std::string BackupRoot(const InPlaceConfig& c) { return JoinPath(c.InPlaceHome, "backup"); }
std::string UpdatesRoot(const InPlaceConfig& c) { return JoinPath(c.InPlaceHome, "updates"); }

std::string ProductDir(const InPlaceConfig& c) { return JoinPath(ProductsDir(c), c.Product.Pattern); }
std::string PristineZip(const InPlaceConfig& c) { return JoinPath(ProductDir(c), c.Product.Pattern + ".zip"); }
// Keyed by the installation UUID, so each installation of a product pattern gets its own work
// tree; revert deletes and recreates it.
std::string WorkDir(const InPlaceConfig& c) { return JoinPath(ProductDir(c), c.UUID); }
std::string WorkDistZip(const InPlaceConfig& c) { return JoinPath(WorkDir(c), c.Product.Pattern + ".zip"); }
std::string UpdatedDist(const InPlaceConfig& c) { return JoinPath(WorkDir(c), c.Product.Pattern); }
std::string PreviousDist(const InPlaceConfig& c) { return JoinPath(WorkDir(c), c.Product.Pattern + "-previous"); }
std::string TempRepo(const InPlaceConfig& c) { return JoinPath(WorkDir(c), "temp-repo"); }
std::string ConflictsFile(const InPlaceConfig& c) { return JoinPath(WorkDir(c), "conflicts.yaml"); }
// For pattern "p" and millis 123 this gives <tool home>/backup/p-123.
std::string BackupDir(const InPlaceConfig& c, int64_t millis) {
  return JoinPath(BackupRoot(c), c.Product.Pattern + "-" + std::to_string(millis));
}


namespace {
// Names the service supplies for one directory level (platform name and
// version, archive names) must be exactly one plain element: a separator or a
// dot element would move the files somewhere else in the tool home or beyond.
const std::string& requireElement(const std::string& name) {
  // Rejects any slash and the two dot names: "1.2" passes, while "a/b" and ".." end the run.
  if (name.find('/') != std::string::npos || name == "." || name == "..")
    utils::HandleErrorAndExit(utils::Format("illegal name '%v' received from Orvex Update", name));
  return name;
}
}  // namespace

std::string UpdateArchiveName(const std::string& platformVersion, const std::string& updateNo) {
  // Only the platform version is checked here; the result is the fixed prefix, the version, a
  // dash, the update number and ".zip".
  return "ORVEX-TALVEK-UPDATE-" + requireElement(platformVersion) + "-" + updateNo + ".zip";
}

std::string UpdateCacheDir(const InPlaceConfig& c, const std::string& platformName,
                           const std::string& platformVersion) {
  return JoinPath(UpdatesRoot(c), requireElement(platformName), requireElement(platformVersion));
}
std::string UpdatesTmpDir(const InPlaceConfig& c) { return JoinPath(UpdatesRoot(c), "tmp"); }
std::string UnpackedUpdateDir(const InPlaceConfig& c, const std::string& platformName,
                              const std::string& platformVersion, const std::string& archiveName) {
  // The archive name is used as a directory name, so it gets the same single-element check as the
  // platform parts.
  return JoinPath(UpdatesTmpDir(c), requireElement(platformName), requireElement(platformVersion),
                  requireElement(archiveName));
}

std::string ClientDir(const InPlaceConfig& c) { return JoinPath(UpdatesRoot(c), "client"); }
std::string ClientZip(const InPlaceConfig& c) { return JoinPath(ClientDir(c), "update.zip"); }
std::string ClientUpdateDir(const InPlaceConfig& c) { return JoinPath(ClientDir(c), "update"); }

// For example, 123 gives "123_update".
std::string UpdateLogName(int64_t endTimestamp) { return std::to_string(endTimestamp) + "_update"; }

}  // namespace config
