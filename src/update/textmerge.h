#pragma once
// The three-way text merge: the vendor's change of a text file (previous
// distribution -> updated distribution) is made into a diff-match-patch patch
// and applied to the user's file in the working product. Where any part of the
// patch does not apply exactly, the user's file stays as it is, its old and
// updated versions are put beside it and the conflict goes into the record.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dmp/settings.h"
#include "dmp/text.h"
#include "update/conflicts.h"

namespace update {

// The process-wide diff-match-patch settings: the published defaults at start,
// exact matching once UseExactMatching has run (before the first merge).
extern dmp::Settings dmpSettings;

// MatchThreshold 0, MatchDistance 0, PatchDeleteThreshold 0: a patch applies
// only where its text is found exactly at its expected place.
void UseExactMatching();
// Back to the published defaults (a new run, tests).
void UsePublishedDefaults();

// Merges the change of the change-set path fileName into workingPack. For a
// web archive entry isWar is set and pathToWar names the archive's directory;
// a conflict then marks that archive in failedWar.
void updateTextFiles(const std::string& workingPack, const std::string& fileName, FailedUpdate& failedUpdate,
                     bool isWar, const std::string& pathToWar);

// Whether the three-way merge is to be tried: yes when any of the three files
// is at most 1 MiB, or when the user's file differs from the old one (MD5);
// no (the updated file simply replaces the user's) otherwise.
bool checkIfPatchApply(const std::string& targetNonBinaryFile, const std::string& oldNonBinaryFile,
                       const std::string& updatedNonBinaryFile);

// The size of the file in bytes; ends the run with "unable to get file stats".
int64_t getFileSize(const std::string& path);

// The patch text that turns the old text into the updated one (character
// diff, no line mode). The encoding names how the bytes are read as symbols:
// code points for UTF-8, single bytes otherwise. The two-argument forms pick
// code points when every text given is valid UTF-8.
std::string createPatch(const std::string& oldFile, const std::string& updatedFile, dmp::Encoding encoding);
std::string createPatch(const std::string& oldFile, const std::string& updatedFile);

// Applies patch text to text under dmpSettings: the merged text and, per
// patch, whether it applied. Text that does not parse ends the run with
// "unable to apply patch".
std::pair<std::string, std::vector<bool>> applyPatch(const std::string& patch, const std::string& text,
                                                     dmp::Encoding encoding);
std::pair<std::string, std::vector<bool>> applyPatch(const std::string& patch, const std::string& text);

// How the text merge and the packing of web archives both name an archive in
// failedWar: its product-relative directory, cleaned, without a leading separator.
std::string WarIdentity(const std::string& warDirectory);

}  // namespace update
