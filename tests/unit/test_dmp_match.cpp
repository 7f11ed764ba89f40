/*
 * Table-driven tests of match_alphabet, match_bitap and match_main. Each row sets MatchThreshold,
 * and where given MatchDistance, on a fresh Settings. It then checks the position returned for a
 * pattern near loc, with -1 meaning no match.
 */
#include <gtest/gtest.h>

#include "dmp_test_util.h"

using namespace dmptest;

TEST(DmpMatch, Alphabet) {
  // Each symbol gets a mask with bit (length - 1 - i) set for every position i where it occurs. In
  // "abcaba" (length 6), 'a' at 0, 3 and 5 gives 32 + 4 + 1 = 37, 'b' at 1 and 4 gives 16 + 2 =
  // 18, and 'c' at 2 gives 8.
  EXPECT_EQ(dmp::match_alphabet(T("abc")), (std::map<char32_t, std::uint64_t>{{U'a', 4}, {U'b', 2}, {U'c', 1}}));
  EXPECT_EQ(dmp::match_alphabet(T("abcaba")), (std::map<char32_t, std::uint64_t>{{U'a', 37}, {U'b', 18}, {U'c', 8}}));
}

// The rows vary where the search starts, the allowed error and the distance. For example, an exact
// "abcdefg" lying 24 symbols before loc is rejected with distance 10 but found with distance 1000.
// With threshold 0 and distance 0, "fgh" is found only when loc is exactly its position, 5.
TEST(DmpMatch, Bitap) {
  struct Case {
    double threshold;
    int distance;
    const char *text, *pattern;
    std::ptrdiff_t loc, expected;
  };
  for (const Case& c : std::vector<Case>{
           {0.5, 100, "abcdefghijk", "fgh", 5, 5},  // exact
           {0.5, 100, "abcdefghijk", "fgh", 0, 5},
           {0.5, 100, "abcdefghijk", "efxhi", 0, 4},  // fuzzy
           {0.5, 100, "abcdefghijk", "cdefxyhijk", 5, 2},
           {0.5, 100, "abcdefghijk", "bxy", 1, -1},
           {0.5, 100, "123456789xx0", "3456789x0", 2, 2},  // overflow
           {0.5, 100, "abcdef", "xxabc", 4, 0},             // before the start
           {0.5, 100, "abcdef", "defyy", 4, 3},             // beyond the end
           {0.5, 100, "abcdef", "xabcdefy", 0, 0},          // longer than the text
           {0.4, 100, "abcdefghijk", "efxyhi", 1, 4},       // threshold
           {0.3, 100, "abcdefghijk", "efxyhi", 1, -1},
           {0.0, 100, "abcdefghijk", "bcdef", 1, 1},
           {0.5, 100, "abcdexyzabcde", "abccde", 3, 0},  // multiple candidates: the nearer wins
           {0.5, 100, "abcdexyzabcde", "abccde", 5, 8},
           {0.5, 10, "abcdefghijklmnopqrstuvwxyz", "abcdefg", 24, -1},  // distance: strict
           {0.5, 10, "abcdefghijklmnopqrstuvwxyz", "abcdxxefg", 1, 0},
           {0.5, 1000, "abcdefghijklmnopqrstuvwxyz", "abcdefg", 24, 0},  // distance: loose
           // Exact settings of the merge: only a perfect match at the spot counts.
           {0.0, 0, "abcdefghijk", "fgh", 4, -1},
           {0.0, 0, "abcdefghijk", "fgh", 5, 5},
       }) {
    dmp::Settings s;
    s.MatchThreshold = c.threshold;
    s.MatchDistance = c.distance;
    EXPECT_EQ(dmp::match_bitap(s, T(c.text), T(c.pattern), c.loc), c.expected)
        << c.text << " | " << c.pattern << " @" << c.loc << " t=" << c.threshold << " d=" << c.distance;
  }
  // A 65-symbol pattern under default Settings throws std::invalid_argument instead of returning a
  // position.
  EXPECT_THROW(dmp::match_bitap({}, T("abc"), dmp::Text(65, U'a'), 0), std::invalid_argument);
}

// Rows cover the edge cases of match_main. An empty text gives -1 and an empty pattern gives loc
// back. A loc of 1000 on "abcdef" still finds the whole text at 0. The last row counts positions
// in symbols, so 'x' after two multibyte symbols is at 2.
TEST(DmpMatch, Main) {
  struct Case {
    double threshold;
    const char *text, *pattern;
    std::ptrdiff_t loc, expected;
  };
  for (const Case& c : std::vector<Case>{
           {0.5, "abcdef", "abcdef", 1000, 0},  // the whole text
           {0.5, "", "abcdef", 1, -1},          // empty text
           {0.5, "abcdef", "", 3, 3},           // empty pattern
           {0.5, "abcdef", "de", 3, 3},         // exact at the spot
           {0.5, "abcdef", "defy", 4, 3},       // beyond the end
           {0.5, "abcdef", "abcdefy", 0, 0},    // oversized pattern
           {0.7, "I am the very model of a modern major general.", " that berry ", 5, 4},
           {0.5, "\xf0\x9f\x98\x80\xf0\x9f\x98\x81x", "x", 0, 2},  // positions count characters
       }) {
    dmp::Settings s;
    s.MatchThreshold = c.threshold;
    EXPECT_EQ(dmp::match_main(s, T(c.text), T(c.pattern), c.loc), c.expected) << c.text << " | " << c.pattern;
  }
}
