#pragma once
// Web archives (.war) changed by the updates are merged entry by entry: the
// working product's, the previous and the updated distribution's copies are
// unpacked beside their archives, the vendor's two copies are compared, and
// the differences go into the change set (removed and added entries) and into
// warUpdateFiles (changed entries). After the merge the working product's
// directory is packed back into its archive, unless an entry has a conflict.
#include <string>

#include "update/conflicts.h"

namespace update {

// The archive under analysis.
extern std::string fullPathToWar;         // its product-relative path without ".war"
extern std::string extractedModifiedWar;  // the working product's unpacked directory
extern std::string extractedUpdatedWar;   // the updated distribution's unpacked directory
extern std::string extractedOldWar;       // the previous distribution's unpacked directory

// Unpacks and compares every archive of updatedWarFiles, in order, against
// the working product activeProduct.
void analyseWarFiles(const std::string& activeProduct);

// Walk an unpacked directory, judging each file (links are skipped).
void analyseOldWar(const std::string& dir);
void analyseUpdatedWar(const std::string& dir);

// Judge one entry, given by its path inside the archive (with a leading separator).
void analyseUpdatedDeletedFiles(const std::string& entry);
void analyseAddedFiles(const std::string& entry);

// Whether a changed entry is merged as text (otherwise it is replaced whole).
bool isTextWarEntry(const std::string& entry);

// The unpacked directory of an archive: the path without a trailing ".war"
// (the path itself when it is shorter than four characters or has no such ending).
std::string WarDirectory(const std::string& archivePath);

// Applies every entry change of warUpdateFiles to workingPack: text entries
// through the text merge into record, others by replacement.
void mergeWarEntries(const std::string& workingPack, FailedUpdate& record);

// Packs each archive of updatedWarFiles back from its directory in
// workingPack, or lists it under FailedWar of record when an entry conflicts.
void packWarFiles(const std::string& workingPack, FailedUpdate& record);

// The --continue run's re-pack of one archive (full path) whose entries were
// resolved: removes it ("unable to delete file. <path>") and packs its
// directory into it again ("unable to unzip file"). Both must lie inside
// productRoot; an archive without its directory is refused before removal.
void RepackWar(const std::string& archivePath, const std::string& productRoot);

}  // namespace update
