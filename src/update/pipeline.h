#pragma once
#include <cstdint>

#include "config/config.h"

namespace update {

// One whole update of the active product: the previous and updated
// distributions are rebuilt in the installation work directory from the
// pristine one, the difference is merged into the product, the licence text
// replaced and the reports written. Returns only when the run completed;
// conflicts end it with status 3, a dry run with status 0.
void ApplyUpdates(config::InPlaceConfig& inPlaceConfig, int64_t userGivenTimestamp, bool dryRun);

}  // namespace update
