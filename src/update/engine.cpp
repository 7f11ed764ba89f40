/*
 * Defines the run state declared in update/engine.h. ResetEngineState empties all eleven
 * variables, context and lists alike, so each new run or test starts from nothing.
 */
#include "update/engine.h"

namespace update {

std::string productName;
std::string oldProduct;
std::string updatedProduct;

std::vector<std::string> removedFiles;
std::vector<std::string> addedFiles;
std::vector<std::string> updatedBinaryFiles;
std::vector<std::string> updatedNonBinaryFiles;
std::vector<std::string> updatedWarFiles;
std::vector<warUpdate> warUpdateFiles;

std::vector<std::string> mergeSuccessFileList;
std::vector<std::string> failedWar;

// An exact, case-sensitive match of the whole name.
bool productNameRuleApplies() { return productName == SkipMissingProductName; }

void ResetEngineState() {
  productName.clear();
  oldProduct.clear();
  updatedProduct.clear();
  removedFiles.clear();
  addedFiles.clear();
  updatedBinaryFiles.clear();
  updatedNonBinaryFiles.clear();
  updatedWarFiles.clear();
  warUpdateFiles.clear();
  mergeSuccessFileList.clear();
  failedWar.clear();
}

}  // namespace update
