#include "update/details.h"

#include <string>

#include "update/engine.h"
#include "utils/messages.h"
#include "utils/paths.h"

namespace update {

namespace {

// Listed paths may start with a separator (web archive entries always do);
// the printout shows them relative to the product root, cleaned.
std::string displayPath(std::string path) {
  if (!path.empty() && path.front() == '/') path.erase(0, 1);
  if (!path.empty() && path.front() == '\\') path.erase(0, 1);
  return utils::CleanPath(path);
}

void printList(const char* label, const std::vector<std::string>& paths) {
  for (const auto& p : paths) utils::PrintMessage(label, displayPath(p));
}

}  // namespace

void printDetailsOnFileChanges() {
  utils::PrintMessage("\nThe following files will be modified in the update process.");
  printList("\nREMOVED : ", removedFiles);
  printList("\nADDED : ", addedFiles);
  printList("\nUPDATED : ", updatedBinaryFiles);
  for (const auto& w : warUpdateFiles) utils::PrintMessage("\nUPDATED : ", displayPath(w.pathToFile));
  printList("\nUPDATED : ", updatedNonBinaryFiles);
  utils::PrintMessage("\n");
}

}  // namespace update
