#pragma once
// Packing a directory into a zip archive and unpacking archives. Entries are
// streamed through fixed buffers; no entry or archive is held in memory. An
// entry whose name would land outside the target directory (a step to the
// parent, an absolute name) or whose path runs through a symbolic link is
// refused with "<output path>: illegal file path" and nothing is written for
// it. The operations return the failure's cause; what was unpacked or packed
// before it stays.
#include <sys/types.h>

#include <functional>
#include <string>

#include "utils/messages.h"

namespace utils {

// How one unpacking treats the target, directories and closing; the two
// unpackers of the tool differ only in these.
struct UnzipRules {
  bool createTarget;       // make the target (0755) before the first entry
  mode_t parentMode;       // mode of missing parents of file entries
  bool keepDirMode;        // directory entries get their recorded bits (else 0777)
  bool ignoreDirFailures;  // a directory entry that cannot be made is passed over
  bool ignoreCloseFailures;
};

// Unpacks archive into target by the given rules.
Error UnzipArchive(const std::string& archive, const std::string& target, const UnzipRules& rules);

// Unpacks update archives, web archives and the tool's own package: the target
// is made first (0755), directory entries keep their recorded bits.
Error UnzipFile(const std::string& archive, const std::string& target);

// Hands visit the name of each entry of archive, as recorded, in the archive's
// order, until visit returns false; nothing is unpacked. An archive that
// cannot be opened is the returned error.
Error ForEachArchiveEntry(const std::string& archive, const std::function<bool(const std::string&)>& visit);

// Unpacks archive into dir with UnzipFile when dir does not exist yet; the
// outcome is not reported.
void ExtractIfDirDoesntExist(const std::string& archive, const std::string& dir);

// Packs the contents of source (no enclosing directory) into the archive at
// target: files deflated, directories as stored entries ending in "/",
// symbolic links as link entries, modes and modification times kept, the
// top-level "META-INF/war-tracker" left out.
Error ZipFolderWithoutBaseDir(const std::string& source, const std::string& target);

}  // namespace utils
