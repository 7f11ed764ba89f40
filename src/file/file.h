#pragma once
// The tool home and the first-line reader of the product's small text files.
#include <string>

namespace file {

// Makes, each only when missing, defaultHome and its subdirectories
// "products", "backup" and "updates" (0755).
void CreateInPlaceHomeDir(const std::string& defaultHome);

// The first line of the file (up to 64 KiB, line feed ends it, a carriage
// return before it is dropped), with white space trimmed at both ends. A file
// without a first line, or one that cannot be opened, ends the run with
// "file <path> is empty".
std::string ReadFile(const std::string& path);

}  // namespace file
