/*
 * Combines decoding, diffing and patch making, or parsing and applying, for byte strings.
 * MakeTextPatch decodes both texts with the caller's encoding, diffs them with the settings'
 * deadline and writes the patch text in that encoding. ApplyTextPatch parses the patch text with
 * that encoding and passes the still-encoded text to ApplyEncoded.
 */
#include "dmp/text_patch.h"

#include "dmp/diff.h"
#include "dmp/patch.h"
#include "dmp/patch_internal.h"
#include "dmp/patch_text.h"

namespace dmp {

std::string MakeTextPatch(const Settings& settings, std::string_view oldText, std::string_view newText,
                          Encoding encoding) {
  const Text text1 = Decode(oldText, encoding);
  const Text text2 = Decode(newText, encoding);
  // The diff's texts are read from the two texts, not copied out of them.
  const detail::Edits edits = detail::DiffEdits(settings, text1, text2, false, DeadlineFor(settings));
  return patch_toText(detail::PatchMakeFromEdits(settings, text1, text2, edits), encoding);
}

TextPatchResult ApplyTextPatch(const Settings& settings, std::string_view patchText, std::string_view text,
                               Encoding encoding) {
  detail::EncodedApplyResult result = detail::ApplyEncoded(settings, patch_fromText(patchText, encoding), text, encoding);
  return {std::move(result.text), std::move(result.applied)};
}

}  // namespace dmp
