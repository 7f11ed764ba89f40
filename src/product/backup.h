#pragma once
#include "config/config.h"

namespace product {

// Copies the whole active product into the tool home's backup directory,
// checks the copy's size and records it (last.backup, last.backup.size) in
// the configuration. Ends the run on any failure.
config::InPlaceConfig& Backup(config::InPlaceConfig& inPlaceConfig);

}  // namespace product
