#pragma once
// Internal: patches made from and applied to texts without extra copies of them.
#include <string>
#include <string_view>
#include <vector>

#include "dmp/diff_internal.h"
#include "dmp/patch.h"

namespace dmp::detail {

// patch_make(settings, text1, diffs) for the diff given as edits of text1 into text2.
Patches PatchMakeFromEdits(const Settings& settings, TextView text1, TextView text2, const Edits& edits);

struct EncodedApplyResult {
  std::string text;
  std::vector<bool> applied;
};
// patch_apply on encoded text, decoded into the working buffer and encoded from it.
EncodedApplyResult ApplyEncoded(const Settings& settings, const Patches& patches, std::string_view text,
                                Encoding encoding);

}  // namespace dmp::detail
