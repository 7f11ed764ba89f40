#pragma once
// Opening one update: its archive from the update cache is unpacked into its
// scratch directory, and its entry of the service's list supplies the file
// lists. The update's files lie below <scratch>/<archive stem>/talvek.home,
// at their product-relative paths.
#include <optional>
#include <string>
#include <vector>

#include "update/records.h"

namespace update {

// Unpacks <tool home>/updates/<plName>/<plVersion>/<updateName> into
// <tool home>/updates/tmp/<plName>/<plVersion>/<updateName> and returns the
// update base directory <that>/<updateName without its last four
// characters>/talvek.home (not tested for existence). Names that are not one
// plain element end the run before anything is unpacked; an archive that
// cannot be unpacked ends it with "unable to unzip file '<archive>'".
std::string unzipUpdate(const std::string& updateName, const std::string& plName, const std::string& plVersion);

// Whether unzipUpdate would give the update a base directory: tested on the
// archive's directory of entries, nothing unpacked, for a pass over updates
// that were unpacked and installed earlier in the run. An archive libzip
// cannot open is unpacked with unzipUpdate, which reports it.
bool updateHasBaseDir(const std::string& updateName, const std::string& plName, const std::string& plVersion);

// A copy of the first entry whose UpdateNo is exactly updateNumber; nothing
// when no entry has it.
std::optional<UpdatesInfo> getUpdateInfo(const std::vector<UpdatesInfo>& updatesList,
                                         const std::string& updateNumber);

}  // namespace update
