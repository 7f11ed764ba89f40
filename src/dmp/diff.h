#pragma once
// Differences between two texts, following the published Diff Match Patch
// algorithm (Myers' O(ND) diff with its speed-ups and clean-ups), so that the
// same inputs and settings give the same edits as the reference ports.
#include <chrono>
#include <cstddef>
#include <optional>
#include <vector>

#include "dmp/settings.h"
#include "dmp/text.h"

namespace dmp {

enum class Operation { Delete, Insert, Equal };

struct Diff {
  Operation operation;
  Text text;
  bool operator==(const Diff&) const = default;
};
using Diffs = std::vector<Diff>;

using Clock = std::chrono::steady_clock;
using Deadline = Clock::time_point;
// The time by which a diff started now must end under settings.DiffTimeout
// (Deadline::max() when there is no limit).
Deadline DeadlineFor(const Settings& settings);

// The edits that turn text1 into text2. With checklines the texts are first
// compared line by line (faster, less minimal); without, symbol by symbol.
Diffs diff_main(const Settings& settings, TextView text1, TextView text2, bool checklines = false);
// As diff_main, ending by the given deadline.
Diffs diff_main(const Settings& settings, TextView text1, TextView text2, bool checklines, Deadline deadline);

// Lengths of the common prefix and suffix of two texts.
std::size_t diff_commonPrefix(TextView text1, TextView text2);
std::size_t diff_commonSuffix(TextView text1, TextView text2);
// Length of the longest suffix of text1 that is a prefix of text2.
std::size_t diff_commonOverlap(TextView text1, TextView text2);

// A common middle part at least half as long as the longer text, splitting the
// problem in two. Only looked for when a diff timeout is set.
struct HalfMatch {
  TextView text1A, text1B, text2A, text2B, common;
};
std::optional<HalfMatch> diff_halfMatch(const Settings& settings, TextView text1, TextView text2);

// The middle snake of Myers' algorithm, splitting the problem in two; when the
// deadline passes, the whole of text1 deleted and text2 inserted.
Diffs diff_bisect(const Settings& settings, TextView text1, TextView text2, Deadline deadline);

// Clean-ups of a diff list, in place.
// Merges neighbouring edits of a kind, factors common text out of replacements
// and slides single edits over equal text to remove equalities.
void diff_cleanupMerge(Diffs& diffs);
// Removes short equalities that split larger edits, for human readers.
void diff_cleanupSemantic(Diffs& diffs);
// Slides single edits to word and line boundaries.
void diff_cleanupSemanticLossless(Diffs& diffs);
// Removes equalities that cost more to keep than to fold into the edits around them.
void diff_cleanupEfficiency(const Settings& settings, Diffs& diffs);

// The source text (equalities and deletions) and the destination text
// (equalities and insertions) of a diff list.
Text diff_text1(const Diffs& diffs);
Text diff_text2(const Diffs& diffs);
// Inserted, deleted or substituted symbols.
std::size_t diff_levenshtein(const Diffs& diffs);
// The position in text2 that matches position loc of text1.
std::size_t diff_xIndex(const Diffs& diffs, std::size_t loc);

}  // namespace dmp
