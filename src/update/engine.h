#pragma once
// The update engine's state for one run: the context set by the merge run and
// the change set that the change analysis computes, the web archive analysis
// extends and the merge applies. Paths in the lists are product-relative, as
// the service spells them.
#include <string>
#include <vector>

namespace update {

// One changed entry of a web archive.
struct warUpdate {
  std::string pathToWar;   // the archive's directory relative to the product root, with a leading separator
  std::string pathToFile;  // the entry's product-relative path
  bool isDiffMatch = false;  // merged as text (true) or replaced (false)
};

// Engine context, set at the start of the merge run.
extern std::string productName;     // the product's name as the service spells it
extern std::string oldProduct;      // directory of the previous distribution
extern std::string updatedProduct;  // directory of the updated distribution

// The change set.
extern std::vector<std::string> removedFiles;
extern std::vector<std::string> addedFiles;
extern std::vector<std::string> updatedBinaryFiles;
extern std::vector<std::string> updatedNonBinaryFiles;
extern std::vector<std::string> updatedWarFiles;
extern std::vector<warUpdate> warUpdateFiles;

// Merge results of the run.
extern std::vector<std::string> mergeSuccessFileList;  // working files rewritten by a successful merge
extern std::vector<std::string> failedWar;             // archives (cleaned directory, no leading separator) with a conflicting entry

// Products named exactly this skip files missing from the working product.
inline constexpr const char* SkipMissingProductName = "orvexmx";
bool productNameRuleApplies();

// Empties the context, the change set and the merge results (for a new run and for tests).
void ResetEngineState();

}  // namespace update
