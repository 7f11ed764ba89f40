#pragma once
// Names of the update archives in the update cache:
// "ORVEX-TALVEK-UPDATE-<platform version>-<update number>.zip".
#include <string>

#include "utils/messages.h"

namespace utils {

inline constexpr const char* UpdateFilePrefix = "ORVEX-TALVEK-UPDATE-";

// The archive file name of an update. A number or platform version that
// would not make one plain file name ends the run with
// "illegal name '<name>' received from Orvex Update".
std::string GetUpdateFileName(const std::string& updateNo, const std::string& plVersion);

// The update number of a cached archive's name: the name must be exactly
// the prefix, plVersion, "-", four decimal digits and ".zip"; anything else
// is the error "invalid update file name '<name>'".
Error GetUpdateNoFromFile(const std::string& updateFileName, const std::string& plVersion, std::string& updateNo);

// True for names with the archive prefix and the ".zip" ending.
bool IsValidUpdateFile(const std::string& fileName);

// Ends the run with "illegal name '<name>' received from Orvex Update" unless
// name is one plain path element (no "/", not "." or "..", not empty).
void RequireServiceName(const std::string& name);

}  // namespace utils
