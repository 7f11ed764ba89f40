#include <algorithm>

#include "dmp/patch.h"
#include "dmp/patch_internal.h"
#include "dmp/pieces.h"

namespace dmp {

namespace {

using detail::Pieces;

// The text a patch's context is taken from, read in place.
struct ContextText {
  const Pieces& pieces;
  Pieces::Snapshot snapshot;
  std::size_t size() const { return pieces.Size(snapshot); }
  Text Slice(std::size_t from, std::size_t to) const { return pieces.Slice(snapshot, from, to); }
  bool OccursTwice(TextView pattern) const { return pieces.OccursTwice(snapshot, pattern); }
};

void addContext(const Settings& s, Patch& patch, const ContextText& text) {
  const auto n = static_cast<std::int64_t>(text.size());
  if (n == 0) return;
  const auto at = [n](std::int64_t v) { return static_cast<std::size_t>(std::clamp<std::int64_t>(v, 0, n)); };
  const std::int64_t margin = s.PatchMargin;
  Text pattern = text.Slice(at(patch.start2), at(patch.start2 + patch.length1));
  std::int64_t padding = 0;
  // Grow the context until the pattern is unique, while it still fits the matcher.
  // The length test comes first because it is the cheap one.
  while ((s.MatchMaxBits == 0 || static_cast<std::int64_t>(pattern.size()) < s.MatchMaxBits - 2 * margin) &&
         text.OccursTwice(pattern)) {
    padding += margin;
    Text grown = text.Slice(at(patch.start2 - padding), at(patch.start2 + patch.length1 + padding));
    if (grown.size() == pattern.size()) break;  // it cannot grow any more
    pattern = std::move(grown);
  }
  padding += margin;  // one more chunk for good luck

  Text prefix = text.Slice(at(patch.start2 - padding), at(patch.start2));
  Text suffix = text.Slice(at(patch.start2 + patch.length1), at(patch.start2 + patch.length1 + padding));
  const auto prefixLength = static_cast<std::int64_t>(prefix.size());
  const auto suffixLength = static_cast<std::int64_t>(suffix.size());
  if (!prefix.empty()) patch.diffs.insert(patch.diffs.begin(), {Operation::Equal, std::move(prefix)});
  if (!suffix.empty()) patch.diffs.push_back({Operation::Equal, std::move(suffix)});
  patch.start1 -= prefixLength;
  patch.start2 -= prefixLength;
  patch.length1 += prefixLength + suffixLength;
  patch.length2 += prefixLength + suffixLength;
}

}  // namespace

void patch_addContext(const Settings& settings, Patch& patch, TextView text) {
  const Pieces none;
  addContext(settings, patch, ContextText{none, none.Take(text)});
}

namespace {

struct DiffView {
  Operation operation;
  TextView text;
};

Patches makePatches(const Settings& settings, TextView text1, const std::vector<DiffView>& diffs) {
  Patches patches;
  if (diffs.empty()) return patches;
  // Context comes from the text as it stands when a patch is closed: the
  // earlier patches applied, the rest still the source. That is always the
  // destination text up to the current point (the diff texts so far) followed
  // by the source text from the matching point on, so it is read in place.
  Pieces destination;
  Pieces::Snapshot prepatch = destination.Take(text1);
  std::int64_t charCount1 = 0;  // position in the text the current patch applies to
  std::int64_t charCount2 = 0;  // position in the destination text
  std::size_t sourcePos = 0;    // position in text1
  const std::int64_t margin2 = 2 * static_cast<std::int64_t>(settings.PatchMargin);
  Patch patch;
  for (std::size_t x = 0; x < diffs.size(); ++x) {
    const DiffView& d = diffs[x];
    const auto length = static_cast<std::int64_t>(d.text.size());
    if (patch.diffs.empty() && d.operation != Operation::Equal) {
      // A new patch starts here.
      patch.start1 = charCount1;
      patch.start2 = charCount2;
    }
    switch (d.operation) {
      case Operation::Insert:
        patch.diffs.push_back({d.operation, Text(d.text)});
        patch.length2 += length;
        break;
      case Operation::Delete:
        patch.length1 += length;
        patch.diffs.push_back({d.operation, Text(d.text)});
        break;
      case Operation::Equal:
        // A small equality inside a patch stays in it.
        if (length <= margin2 && !patch.diffs.empty() && x + 1 != diffs.size()) {
          patch.diffs.push_back({d.operation, Text(d.text)});
          patch.length1 += length;
          patch.length2 += length;
        }
        break;
    }
    if (d.operation == Operation::Equal && length >= margin2 && !patch.diffs.empty()) {
      // A long equality closes the patch.
      addContext(settings, patch, ContextText{destination, prepatch});
      patches.push_back(std::move(patch));
      patch = Patch{};
      prepatch = destination.Take(text1.substr(std::min(sourcePos, text1.size())));
      charCount1 = charCount2;
    }
    if (d.operation != Operation::Insert) {
      charCount1 += length;
      sourcePos += d.text.size();
    }
    if (d.operation != Operation::Delete) {
      charCount2 += length;
      destination.Append(d.text);
    }
  }
  if (!patch.diffs.empty()) {
    addContext(settings, patch, ContextText{destination, prepatch});
    patches.push_back(std::move(patch));
  }
  return patches;
}

}  // namespace

Patches patch_make(const Settings& settings, TextView text1, const Diffs& diffs) {
  std::vector<DiffView> views;
  views.reserve(diffs.size());
  for (const Diff& d : diffs) views.push_back({d.operation, d.text});
  return makePatches(settings, text1, views);
}

namespace detail {

Patches PatchMakeFromEdits(const Settings& settings, TextView text1, TextView text2, const Edits& edits) {
  std::vector<DiffView> views;
  views.reserve(edits.size());
  std::size_t pos1 = 0, pos2 = 0;
  for (const Edit& e : edits) {
    const bool inserted = e.operation == Operation::Insert;
    views.push_back({e.operation, inserted ? text2.substr(std::min(pos2, text2.size()), e.length)
                                           : text1.substr(std::min(pos1, text1.size()), e.length)});
    if (e.operation != Operation::Insert) pos1 += e.length;
    if (e.operation != Operation::Delete) pos2 += e.length;
  }
  return makePatches(settings, text1, views);
}

}  // namespace detail

Patches patch_make(const Settings& settings, TextView text1, TextView text2) {
  Diffs diffs = diff_main(settings, text1, text2, true);
  if (diffs.size() > 2) {
    diff_cleanupSemantic(diffs);
    diff_cleanupEfficiency(settings, diffs);
  }
  return patch_make(settings, text1, diffs);
}

Patches patch_make(const Settings& settings, const Diffs& diffs) {
  const Text text1 = diff_text1(diffs);
  return patch_make(settings, text1, diffs);
}

}  // namespace dmp
