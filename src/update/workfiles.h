#pragma once
// File changes in the working product, each confined to it (utils/confine.h)
// before it is made.
#include <string>

#include "utils/messages.h"

namespace update {

// Removes a file, a link (not its target) or an empty directory. A missing
// path is a failure too. Refuses paths that lead outside workingPack.
utils::Error removeInProduct(const std::string& workingPack, const std::string& path);

// Copies source over destination; the destination's missing parent
// directories are not created here. Refuses a destination outside
// workingPack or one that is a symbolic link.
utils::Error copyIntoProduct(const std::string& workingPack, const std::string& source, const std::string& destination);

}  // namespace update
