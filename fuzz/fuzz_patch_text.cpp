// The patch text parser and the patch application of the three-way text merge.
//
// Input: one mode byte, then two parts split at the first NUL byte (or at the
// middle when there is none). Mode bit 0 picks the encoding (UTF-8 or bytes),
// bit 1 the settings (the merge's exact matching or the published defaults),
// bit 2 the check:
// - 0: the first part is patch text, applied to the second;
// - 1: a patch is made from the first part to the second and must, applied to
//   the first part, give the second exactly.
#include <stdexcept>

#include "dmp/patch_text.h"
#include "dmp/settings.h"
#include "dmp/text.h"
#include "dmp/text_patch.h"
#include "fuzz_util.h"

namespace {

dmp::Settings settingsFor(bool exact) {
  dmp::Settings s;
  if (exact) {
    s.MatchThreshold = 0.0;
    s.MatchDistance = 0;
    s.PatchDeleteThreshold = 0.0;
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const uint8_t mode = data[0];
  std::string_view rest = fuzz::Bytes(data + 1, size - 1);
  size_t cut = rest.find('\0');
  std::string_view first, second;
  if (cut == std::string_view::npos) {
    first = rest.substr(0, rest.size() / 2);
    second = rest.substr(rest.size() / 2);
  } else {
    first = rest.substr(0, cut);
    second = rest.substr(cut + 1);
  }
  const dmp::Encoding encoding = (mode & 1) ? dmp::Encoding::Bytes : dmp::EncodingFor({first, second});
  dmp::Settings settings = settingsFor(mode & 2);
  // The diff's time limit makes results depend on the machine's speed; the
  // fuzzer needs the same result for the same input.
  settings.DiffTimeout = 0;

  if ((mode & 4) == 0) {
    try {
      dmp::TextPatchResult r = dmp::ApplyTextPatch(settings, first, second, encoding);
      (void)r;
    } catch (const dmp::PatchTextError&) {
    } catch (const std::invalid_argument&) {
      // The text does not fit the encoding.
    }
    return 0;
  }

  if (first.size() > 2000 || second.size() > 2000) return 0;  // the unbounded diff is quadratic
  std::string patch;
  try {
    patch = dmp::MakeTextPatch(settings, first, second, encoding);
  } catch (const std::invalid_argument&) {
    return 0;
  }
  dmp::TextPatchResult r;
  try {
    r = dmp::ApplyTextPatch(settings, patch, first, encoding);
  } catch (const dmp::PatchTextError&) {
    fuzz::Fail("a patch made by the tool does not parse");
  }
  for (bool ok : r.applied)
    if (!ok) fuzz::Fail("a patch does not apply to its own source text");
  if (r.text != second) fuzz::Fail("a patch applied to its own source text does not give the target");
  return 0;
}
