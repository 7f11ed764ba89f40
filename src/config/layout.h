#pragma once
// Every path of the product and of the tool home, formed in one place from the
// configuration record by the naming rules, so no other code joins these
// components by hand. Components that come from outside (the service's
// platform name and version, archive names) are joined with JoinPath, which
// refuses any that would lead outside their root.
#include <cstdint>
#include <string>

#include "config/config.h"

namespace config {

inline constexpr const char* ToolHomeName = ".orvex-updates";

// Inside the active product.
std::string ProductUpdatesDir(const std::string& activeProd);  // <prod>/updates
std::string ConfigFilePath(const std::string& activeProd);     // <prod>/updates/config.yaml
std::string ProductTxtPath(const std::string& activeProd);     // <prod>/updates/product.txt
std::string BinDir(const InPlaceConfig& c);                    // <prod>/bin
std::string ProductTmpDir(const InPlaceConfig& c);             // <prod>/tmp
std::string SummaryDir(const InPlaceConfig& c);                // <prod>/updates/summary
std::string QexDir(const InPlaceConfig& c);                    // <prod>/updates/qex
std::string BackupConfigDir(const InPlaceConfig& c);           // <prod>/updates/backup-config-dir

// The tool home and its standing subdirectories.
std::string ToolHome(const std::string& userHome);  // <home>/.orvex-updates
std::string ProductsDir(const InPlaceConfig& c);    // <tool home>/products
std::string BackupRoot(const InPlaceConfig& c);     // <tool home>/backup
std::string UpdatesRoot(const InPlaceConfig& c);    // <tool home>/updates

// A product's subtree and the installation work directory.
std::string ProductDir(const InPlaceConfig& c);        // products/<pattern>
std::string PristineZip(const InPlaceConfig& c);       // products/<pattern>/<pattern>.zip
std::string WorkDir(const InPlaceConfig& c);           // products/<pattern>/<uuid>
std::string WorkDistZip(const InPlaceConfig& c);       // <work>/<pattern>.zip
std::string UpdatedDist(const InPlaceConfig& c);       // <work>/<pattern>
std::string PreviousDist(const InPlaceConfig& c);      // <work>/<pattern>-previous
std::string TempRepo(const InPlaceConfig& c);          // <work>/temp-repo
std::string ConflictsFile(const InPlaceConfig& c);     // <work>/conflicts.yaml
std::string BackupDir(const InPlaceConfig& c, int64_t millis);  // backup/<pattern>-<millis>

// The update cache and the unpacked updates.
std::string UpdateArchiveName(const std::string& platformVersion, const std::string& updateNo);
std::string UpdateCacheDir(const InPlaceConfig& c, const std::string& platformName,
                           const std::string& platformVersion);  // updates/<name>/<version>
std::string UpdatesTmpDir(const InPlaceConfig& c);               // updates/tmp
std::string UnpackedUpdateDir(const InPlaceConfig& c, const std::string& platformName,
                              const std::string& platformVersion,
                              const std::string& archiveName);  // updates/tmp/<name>/<version>/<archive>

// The tool's own new version.
std::string ClientDir(const InPlaceConfig& c);        // updates/client
std::string ClientZip(const InPlaceConfig& c);        // updates/client/update.zip
std::string ClientUpdateDir(const InPlaceConfig& c);  // updates/client/update

// Update logs are named by the end timestamp of their run.
std::string UpdateLogName(int64_t endTimestamp);  // "<ts>_update"

}  // namespace config
