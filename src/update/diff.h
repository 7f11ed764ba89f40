#pragma once
// The change analysis: the net effect of all updates of a run on the active
// product, kept as a running account (product::InPlaceUpdateSummary) and
// turned into the engine's change set (update/engine.h).
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "product/summary.h"
#include "update/records.h"

namespace update {

// Folds every update of updateResp.UpdatesList into the running account
// (empty at the start of the call), then sets addedFiles and removedFiles
// from it and sorts its modified paths into updatedWarFiles,
// updatedNonBinaryFiles and updatedBinaryFiles. activePack is the active
// product directory; it is only read.
void createDiff(const utils::UpdateResponse& updateResp, const std::vector<UpdatesInfo>& updatesList,
                const std::string& activePack);

// Folds one update (its list entry, and its unpacked talvek.home) into the
// running account and returns the account.
const product::UpdateSummaryInPlace& GetUpdateSummary(const std::string& plName, const std::string& plVersion,
                                                      const std::string& talvekHomePath,
                                                      const std::string& activePack,
                                                      const UpdatesInfo& updateInfo);

// The same, told by hasTalvekHome whether the update holds its talvek.home
// folder instead of testing a path.
const product::UpdateSummaryInPlace& GetUpdateSummaryOf(const std::function<bool()>& hasTalvekHome,
                                                        const std::string& activePack, const UpdatesInfo& updateInfo);

// The position of the first entry equal to value, or (-1, false).
std::pair<int, bool> contains(const std::vector<std::string>& list, const std::string& value);

// The first entry of fileList whose last path element begins with the name
// stem of filePath (its last element before the last "-"); empty when none
// does or the name has no "-".
std::string getExactFileFromList(const std::vector<std::string>& fileList, const std::string& filePath);

}  // namespace update
