#pragma once
// Internal: diffs as kinds and lengths only. A diff list always turns its source
// text into its destination text, so each diff's text follows from its kind,
// its length and the lengths before it: deletions and equalities read the
// source, insertions the destination. Working this way, the diff and its
// clean-up move no text until the result is built.
#include <cstddef>
#include <string_view>
#include <vector>

#include "dmp/diff.h"

namespace dmp::detail {

struct Edit {
  Operation operation;
  std::size_t length;
};
using Edits = std::vector<Edit>;

// diff_cleanupMerge on edits of text1 into text2 (symbols of one, two or four bytes).
template <class C>
void CleanupMerge(Edits& edits, std::basic_string_view<C> text1, std::basic_string_view<C> text2);
extern template void CleanupMerge<char8_t>(Edits&, std::u8string_view, std::u8string_view);
extern template void CleanupMerge<char16_t>(Edits&, std::u16string_view, std::u16string_view);
extern template void CleanupMerge<char32_t>(Edits&, std::u32string_view, std::u32string_view);
// diff_main's result as edits, computed on the narrowest symbol width.
Edits DiffEdits(const Settings& settings, TextView text1, TextView text2, bool checklines, Deadline deadline);
// The diff list with its texts.
Diffs Materialize(const Edits& edits, TextView text1, TextView text2);
// The edits of a diff list.
Edits EditsOf(const Diffs& diffs);

}  // namespace dmp::detail
