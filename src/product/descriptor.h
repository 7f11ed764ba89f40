#pragma once
// The in-memory descriptor of one update: its file lists, taken unchanged
// from the service's list entry, and the directory its files were unpacked to.
#include <map>
#include <string>
#include <vector>

#include "update/records.h"

namespace product {

struct UpdateDescriptor {
  std::string UpdateNumber;
  std::string PlatformVersion;
  std::string PlatformName;
  std::map<std::string, std::vector<std::string>> FilChanges;  // left empty
  std::vector<std::string> updatedFiles;  // product-relative paths the update modifies
  std::vector<std::string> addedFiles;    // paths it adds
  std::vector<std::string> removedFiles;  // paths it removes
  std::string UpdateBaseDir;              // the unpacked talvek.home of the update
};

// Builds the descriptor; a missing talvekHomePath only writes a verbose line,
// so an update that removes files only still goes through.
UpdateDescriptor GetUpdateDescriptorPartialUpdatesMini(const std::string& plName, const std::string& plVersion,
                                                       const std::string& talvekHomePath,
                                                       const update::UpdatesInfo& updateInfo);

}  // namespace product
