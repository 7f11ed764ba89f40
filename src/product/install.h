#pragma once
// Applying one update to a working distribution (productHome): files are
// deleted, added and replaced exactly as the update prescribes, and the
// build's summary records what changed. Every failure ends the run.
#include <string>
#include <utility>

#include "product/descriptor.h"
#include "product/summary.h"
#include "utils/messages.h"

namespace product {

// Checks all three file lists, then runs handleDeletedFiles,
// handleAddedFiles and handleUpdated, in this order. With consumeUpdate the
// unpacked update is scratch: its files are moved into the distribution
// instead of copied, and the update's folder is left incomplete.
void InstallUpdateMini(const UpdateDescriptor& uDesc, UpdateSummary& uSummary, const std::string& productHome,
                       bool consumeUpdate = false);

// Removes the listed files (a library archive absent under its listed name is
// looked up by its name stem) and records each in RemovedFiles.
void handleDeletedFiles(const UpdateDescriptor& uDesc, UpdateSummary& uSummary, const std::string& productHome);

// Copies the added files in, replacing one an earlier update of the build
// added; records them in AddedFiles and text files in UpdatedTextFiles.
void handleAddedFiles(const UpdateDescriptor& uDesc, UpdateSummary& uSummary, const std::string& productHome);

// Copies the modified files in; the first modification of a text file backs
// up the working distribution's copy to BackupConfFDir.
void handleUpdated(const UpdateDescriptor& uDesc, UpdateSummary& uSummary, const std::string& productHome);

// Copies srcBase/srcFile to targetBase/srcFile, making the target's directory
// first (a failure to make it ends the run). The copy's failure is returned.
// A symbolic link on either path ends the run.
utils::Error copyFileToDirectory(const std::string& srcFile, const std::string& srcBase,
                                 const std::string& targetBase);

// The same, moving the file instead of copying it.
utils::Error moveFileToDirectory(const std::string& srcFile, const std::string& srcBase,
                                 const std::string& targetBase);

// Whether the file's first line sniffs as text; an open or read failure is
// returned as the error.
std::pair<bool, utils::Error> isText(const std::string& path);

// The version of a library archive that is really present: relPath's
// directory joined with the first entry of productDir/<that directory> whose
// name begins with relPath's name stem (the name before its last "-", else
// before its last "_"), or with the stem itself when none does. relPath
// unchanged when its name has neither character or the directory cannot be read.
std::string getExactFilePath(const std::string& productDir, const std::string& relPath);

}  // namespace product
