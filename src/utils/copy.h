#pragma once
// Copying single files and whole trees. Both return the failure's cause to
// the caller instead of ending the run; what was copied so far stays.
#include <string>

#include "utils/messages.h"

namespace utils {

// Copies the bytes of source into destination (created 0666 or truncated),
// then gives it the source's permission bits. A symbolic link at the
// destination is replaced by the copy, never written through.
Error CopyFile(const std::string& source, const std::string& destination);

// Moves source to destination by renaming it (a file or link at the
// destination is replaced); across file systems it is copied, then removed.
Error MoveFile(const std::string& source, const std::string& destination);

// Copies the tree at source to destination, which must not exist yet:
// directories keep their permission bits, symbolic links are recreated with
// the same target text (never followed), entries are copied in name order and
// the first error stops the copy.
Error CopyDirectory(const std::string& source, const std::string& destination);

}  // namespace utils
