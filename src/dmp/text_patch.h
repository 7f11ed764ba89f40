#pragma once
// Patches between byte strings in one step: decode, diff symbol by symbol
// (no line speed-up) and make the patch from the source text and that diff;
// or parse a patch and apply it. Both sides of one merge must use the same
// encoding (see EncodingFor).
#include <string>
#include <string_view>
#include <vector>

#include "dmp/settings.h"
#include "dmp/text.h"

namespace dmp {

// Patch text that turns oldText into newText. Throws std::invalid_argument when
// a text does not fit the encoding.
std::string MakeTextPatch(const Settings& settings, std::string_view oldText, std::string_view newText,
                          Encoding encoding);

struct TextPatchResult {
  std::string text;           // the patched text, encoded as the input was
  std::vector<bool> applied;  // per patch: whether it applied
};
// Applies patch text to text. Throws PatchTextError when the patch text cannot
// be parsed, std::invalid_argument when text does not fit the encoding.
TextPatchResult ApplyTextPatch(const Settings& settings, std::string_view patchText, std::string_view text,
                               Encoding encoding);

}  // namespace dmp
