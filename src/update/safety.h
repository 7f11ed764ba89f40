#pragma once
// Checks on what the update service supplies before any of it is used: the
// product-relative paths of an update's file lists and the archive names. A
// path must name something strictly below the directory it is joined to (a
// leading separator only means "from the product root"); anything else ends
// the run naming the offending value, before a file is touched.
#include <string>
#include <vector>

#include "update/records.h"

namespace update {

// True when rel, joined to any root, names something strictly below it.
bool IsSafeRelativePath(const std::string& rel);

// Ends the run with "illegal path '<f>' in the file list of update <no>
// received from Orvex Update" at the first path of files that is not safe.
void RequireSafeFileList(const std::string& updateNo, const std::vector<std::string>& files);

// The three file lists of one update, all checked before any is applied.
void RequireSafeUpdate(const UpdatesInfo& info);

// An update archive name must be one plain path element of at least four
// characters (the ".zip" that is cut off to find its top directory) whose
// remaining stem is no dot element; else the run ends with
// "illegal update file name '<name>' received from Orvex Update".
void RequireSafeArchiveName(const std::string& name);

// Everything one listing supplies, checked up front: every archive name, the
// platform name and version, and the file lists of every update it names.
void RequireSafeListing(const utils::UpdateResponse& updateResp, const std::vector<UpdatesInfo>& updatesList);

}  // namespace update
