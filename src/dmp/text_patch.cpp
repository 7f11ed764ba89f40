#include "dmp/text_patch.h"

#include "dmp/diff.h"
#include "dmp/patch.h"
#include "dmp/patch_text.h"

namespace dmp {

std::string MakeTextPatch(const Settings& settings, std::string_view oldText, std::string_view newText,
                          Encoding encoding) {
  const Text text1 = Decode(oldText, encoding);
  const Text text2 = Decode(newText, encoding);
  const Diffs diffs = diff_main(settings, text1, text2, false);
  return patch_toText(patch_make(settings, text1, diffs), encoding);
}

TextPatchResult ApplyTextPatch(const Settings& settings, std::string_view patchText, std::string_view text,
                               Encoding encoding) {
  const Patches patches = patch_fromText(patchText, encoding);
  ApplyResult result = patch_apply(settings, patches, Decode(text, encoding));
  return {Encode(result.text, encoding), std::move(result.applied)};
}

}  // namespace dmp
