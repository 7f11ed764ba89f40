#pragma once
// The merge run: the change set between the previous and the updated
// distribution is worked out against the active product and applied to the
// working product (the active product itself, or its copy temp-repo in a dry
// run): removals and additions first, whole-file replacements next, web
// archives and text files last, where a three-way merge keeps the user's edits.
#include <cstdint>
#include <string>
#include <vector>

#include "update/records.h"

namespace update {

// Merges the updates of updateResp (with their service entries updatesList)
// into the active product of config::inPlaceConfig and returns the number of
// files with conflicts. previousDefaultPack and defaultPack are the previous
// and updated distributions, lastUpdateLevel the product's level before the
// run, updateEndLevel the level asked for. A dry run merges into temp-repo
// and ends the run with status 0 instead of returning.
int64_t ApplyUpdatesToProd(const utils::UpdateResponse& updateResp, const std::vector<UpdatesInfo>& updatesList,
                           const std::string& previousDefaultPack, const std::string& defaultPack,
                           int64_t lastUpdateLevel, int64_t updateEndLevel, bool dryRun,
                           const std::string& productPackName);

// Applies the whole change set to workingPack; with conflicts it writes the
// conflicts record to the installation work directory and reports them.
// Returns the number of files with conflicts.
int64_t applyChanges(int64_t lastUpdateLevel, int64_t updateEndLevel, const std::string& workingPack);

}  // namespace update
