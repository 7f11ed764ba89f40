#pragma once
// The conflicts record, conflicts.yaml in the installation work directory:
// what a merge with conflicts leaves for the --continue run.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace update {

// One conflicting file: full paths of its side files in the working product.
struct patchFile {
  std::string OldFile;      // key "oldFile": <file>.old
  std::string UpdatedFile;  // key "updatedFile": <file>.updated
  std::string FinalFile;    // key "finalFile": <file>.final, written by the user
  bool operator==(const patchFile&) const = default;
};

struct FailedUpdate {
  int64_t LastAppliedTimestamp = 0;                // key "lastAppliedTimestamp"
  int64_t UpdateEndLevel = 0;                      // key "updateEndLevel"
  std::map<std::string, patchFile> PatchFileMap;   // key "patchFile", by change-set path
  std::vector<std::string> FailedWar;              // key "warFile", full paths of archives not re-packed
  bool operator==(const FailedUpdate&) const = default;
};

// The record's YAML text; ends the run with "unable to create conflicts.yaml."
// when it cannot be produced.
std::string SerializeConflicts(const FailedUpdate& record);

// A record read from YAML text. The text must be a mapping whose known keys
// have the types above (unknown keys are ignored); anything else throws
// YAML::Exception.
FailedUpdate ParseConflicts(const std::string& yamlText);

// Writes the record to conflictFilePath (0644), replacing any earlier file;
// a failed write ends the run with "unable to write to file '<path>'".
void createAndWriteToConflictFle(const std::string& conflictFilePath, const FailedUpdate& patchFailedFiles);

// Reads the record. A missing file ends the run with "conflicts.yaml not
// found", one that does not parse with "unable to load conflicts.yaml from '<file>'.".
FailedUpdate LoadConfigFile(const std::string& file);

}  // namespace update
