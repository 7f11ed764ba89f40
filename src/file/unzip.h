#pragma once
// Unpacking the pristine distribution into the installation work directory.
#include <string>

#include "utils/messages.h"

namespace file {

// Unpacks archive into target: missing directories are made 0777 (as the
// process's umask allows), files get their recorded permission bits, and any
// failure, including closing an output file, is returned at once.
utils::Error Unzip(const std::string& archive, const std::string& target);

}  // namespace file
