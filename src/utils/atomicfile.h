#pragma once
#include <string>
#include <string_view>
#include <sys/types.h>

#include "utils/messages.h"

namespace utils {
// Writes bytes to a temporary file beside path, flushes it to disk, then
// renames it over path, so readers see either the old or the new content and
// never a half-written file. The file gets exactly the given permission bits.
Error WriteFileAtomic(const std::string& path, std::string_view bytes, mode_t mode);
}  // namespace utils
