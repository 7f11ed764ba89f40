#pragma once
// The summary of one distribution build, also filled by the reports.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "update/records.h"

namespace product {

struct UpdateSummary {
  std::vector<std::string> UpdateNos;     // left empty
  std::vector<std::string> Descriptions;  // left empty
  std::map<std::string, std::string> UpdatedTextFiles;  // relative path -> configuration-backup directory
  std::vector<std::string> UpdatedFiles;  // kept sorted
  std::vector<std::string> AddedFiles;    // kept sorted
  std::vector<std::string> RemovedFiles;  // in order of removal
  std::map<std::string, utils::UpdateInfo> UpdatesMap;
  std::string ProductName;
  std::string ProductVersion;
  std::string LatestUpdateNo;  // left empty
  int64_t LatestTimestamp = 0;
  std::string SummaryTextFile;  // left empty
  std::string SummaryPDFFile;
  std::string ChangeLogFile;
  std::string BackupConfFDir;
  std::string Channel;
};

// The running account of the change analysis, relative to the active product.
struct UpdateSummaryInPlace {
  std::vector<std::string> UpdatedFiles;
  std::vector<std::string> AddedFiles;
  std::vector<std::string> RemovedFiles;
};

extern UpdateSummaryInPlace InPlaceUpdateSummary;

}  // namespace product
