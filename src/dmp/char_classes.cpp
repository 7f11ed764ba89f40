/*
 * Classifies code points as alphanumeric or whitespace. ASCII is answered directly, and everything
 * else by a binary search over sorted, inclusive ranges taken from the included table.
 */
#include "dmp/char_classes.h"

#include <algorithm>
#include <iterator>

namespace dmp::detail {

namespace {

struct CodeRange {
  char32_t first;
  char32_t last;
};

#include "dmp/char_classes_table.inc"

template <std::size_t N>
bool inRanges(const CodeRange (&ranges)[N], char32_t c) {
  const auto it = std::upper_bound(std::begin(ranges), std::end(ranges), c,
                                   [](char32_t v, const CodeRange& r) { return v < r.first; });
  // upper_bound finds the first range starting after c, so only the range before it can hold c.
  // For ranges 0x100–0x17F and 0x200–0x24F, c=0x180 lands after the first range and fails the last
  // check. The table must be sorted by first and must not overlap.
  return it != std::begin(ranges) && c <= std::prev(it)->last;
}

}  // namespace

bool IsAlnum(char32_t c) {
  if (c < 0x80) return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
  return inRanges(kAlnumRanges, c);
}

bool IsSpace(char32_t c) {
  // ASCII whitespace here is tab through carriage return, the four separators 0x1C–0x1F, and
  // space.
  if (c < 0x80) return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20);
  return inRanges(kSpaceRanges, c);
}

}  // namespace dmp::detail
