#pragma once
#include <string>

namespace user {

// Returns when this version of the tool may go on. Otherwise downloads the
// new tool package, checks every file of it against the publisher's
// signature, swaps the files into the product's bin directory (the old ones
// move to the product's tmp directory) and ends the run with status 2.
void CheckForLatestInPlaceClient(const std::string& inPlaceVersion);

}  // namespace user
