#pragma once
// The published textual form of patches: per hunk a header
// "@@ -start1,length1 +start2,length2 @@" (1-based starts; a length of 1 is
// left out; an empty range gives the position before it and ",0"), then one line
// per diff, " " for equal, "-" for deleted and "+" for inserted text, escaped as
// encodeURI does (UTF-8 bytes as %XX, except letters, digits and
// -_.!~*'();/?:@&=+$,# and space).
#include <stdexcept>
#include <string>
#include <string_view>

#include "dmp/patch.h"
#include "dmp/text.h"

namespace dmp {

// Patch text that cannot be parsed.
class PatchTextError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// With Encoding::Bytes every symbol is one byte and escaped on its own.
// Throws std::invalid_argument for a symbol the encoding cannot hold.
std::string patch_toText(const Patches& patches, Encoding encoding = Encoding::Utf8);
// Throws PatchTextError for a bad header, an unknown line mode, a broken escape
// or, with Encoding::Utf8, text that is not UTF-8.
Patches patch_fromText(std::string_view text, Encoding encoding = Encoding::Utf8);

}  // namespace dmp
