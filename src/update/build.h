#pragma once
// Building a distribution at a given update level: the updates of one listing
// are applied, in ascending timestamp order, to the working distribution that
// the pipeline has unpacked from the pristine archive.
#include <string>
#include <vector>

#include "config/config.h"
#include "update/records.h"

namespace update {

// Applies every update of updateResp.UpdatesList to the working distribution
// <tool home>/products/<pattern>/<uuid>/<pattern> of inPlaceConfig, then
// replaces its LICENSE.txt with the current licence text. productStatus
// announces the start on standard output (else in the verbose log only).
// The caller passes a non-empty list; every failure ends the run.
void updateDefaultProduct(const config::InPlaceConfig& inPlaceConfig, const utils::UpdateResponse& updateResp,
                          const std::vector<UpdatesInfo>& updatesList, const std::string& pN,
                          const std::string& pV, bool productStatus);

}  // namespace update
