#pragma once
// Patches: diffs with context, made from one text and applied to another that
// may have changed meanwhile, following the published Diff Match Patch library.
#include <cstdint>
#include <vector>

#include "dmp/diff.h"
#include "dmp/settings.h"
#include "dmp/text.h"

namespace dmp {

// One hunk: the diffs (with equal context around the edits) and where it sits,
// in symbols, in the source text (start1, length1) and the result (start2, length2).
struct Patch {
  Diffs diffs;
  std::int64_t start1 = 0;
  std::int64_t start2 = 0;
  std::int64_t length1 = 0;
  std::int64_t length2 = 0;
  bool operator==(const Patch&) const = default;
};
using Patches = std::vector<Patch>;

// The patches that turn text1 into the destination of diffs, which must be a
// diff of text1; the diffs are used as they are.
Patches patch_make(const Settings& settings, TextView text1, const Diffs& diffs);
// The patches that turn text1 into text2, from a line-assisted diff with the
// semantic and efficiency clean-ups (the published library's two-text form).
Patches patch_make(const Settings& settings, TextView text1, TextView text2);
// The patches of a diff list, its source text taken from the list itself.
Patches patch_make(const Settings& settings, const Diffs& diffs);

// Grows the equal context around a patch until its text is unique in text
// (bounded by MatchMaxBits), plus PatchMargin symbols.
void patch_addContext(const Settings& settings, Patch& patch, TextView text);
// Pads the first and last patch with PatchMargin symbols (1, 2, ...) so edits at
// the text's edges have context; returns the padding.
Text patch_addPadding(const Settings& settings, Patches& patches);
// Splits patches whose source text is longer than MatchMaxBits into pieces the
// matcher can handle. Like the reference Python port, only as many patches are
// examined as the list had at the start.
void patch_splitMax(const Settings& settings, Patches& patches);

struct ApplyResult {
  Text text;                  // the patched text
  std::vector<bool> applied;  // one entry per patch applied (after splitting): whether it applied
};
// Applies patches to text, each where its source text is found near its
// expected place (within MatchThreshold and MatchDistance).
// Throws std::invalid_argument when MatchMaxBits is not 1-64 or PatchMargin is
// not at least 1 and less than half of MatchMaxBits.
ApplyResult patch_apply(const Settings& settings, const Patches& patches, TextView text);

}  // namespace dmp
