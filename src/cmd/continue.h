#pragma once
#include <string>

#include "config/config.h"

namespace cmd {

// --continue: installs the user's resolved ".final" texts, re-packs the web
// archives whose entries were merged, writes the reports and ends the run.
[[noreturn]] void continueUpdate(const std::string& conflictsPath, config::InPlaceConfig& inPlaceConfig);

}  // namespace cmd
