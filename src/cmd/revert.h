#pragma once
#include "config/config.h"

namespace cmd {

// --revert: checks the last backup and puts it back in place of the active
// product. Never returns: ends with status 4 when reverted, 1 on failure.
[[noreturn]] void revertToPrevious(config::InPlaceConfig& inPlaceConfig);

}  // namespace cmd
