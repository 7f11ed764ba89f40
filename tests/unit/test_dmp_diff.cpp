/*
 * Unit tests for the dmp diff functions. Almost every test is table-driven: it walks a vector of
 * Case rows, runs one function on each row and compares with EXPECT_EQ, streaming the inputs into
 * the failure message so the failing row can be identified. The clean-up functions edit a Diffs in
 * place, so each row copies its input before the call. Tests that need the minimal diff set
 * DiffTimeout to 0 on a shared Settings. Tests that only need a usable diff check that it rebuilds
 * both texts.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "dmp_test_util.h"

using namespace dmptest;

// Each row gives the common prefix length, the common suffix length and the overlap, meaning the
// longest suffix of a that is also a prefix of b. For example, in "123456xxx" and "xxxabcd" the
// suffix "xxx" starts b, so the overlap is 3. For "abc" and "abcd" all of a starts b, so both the
// prefix and the overlap are 3. The last two rows differ only in the final or only in the first of
// 20 symbols, which gives 19 and 20.
TEST(DmpDiff, CommonPrefixSuffixOverlap) {
  struct Case {
    const char *a, *b;
    std::size_t prefix, suffix, overlap;
  };
  for (const Case& c : std::vector<Case>{
           {"abc", "xyz", 0, 0, 0},
           {"1234abcdef", "1234xyz", 4, 0, 0},
           {"1234", "1234xyz", 4, 0, 4},
           {"abcdef1234", "xyz1234", 0, 4, 0},
           {"1234", "xyz1234", 0, 4, 0},
           {"", "abcd", 0, 0, 0},
           {"abc", "abcd", 3, 0, 3},
           {"123456", "abcd", 0, 0, 0},
           {"123456xxx", "xxxabcd", 0, 0, 3},
           {"fi", "\xef\xac\x81i", 0, 1, 0},  // a ligature is not its letters
           {"0123456789abcdefghij", "0123456789abcdefghiJ", 19, 0, 0},
           {"x0123456789abcdefghij", "X0123456789abcdefghij", 0, 20, 0},
       }) {
    // All three lengths are counted in symbols, not bytes. That is why the ligature row has a
    // suffix of 1, the shared "i".
    EXPECT_EQ(dmp::diff_commonPrefix(T(c.a), T(c.b)), c.prefix) << c.a << " | " << c.b;
    EXPECT_EQ(dmp::diff_commonSuffix(T(c.a), T(c.b)), c.suffix) << c.a << " | " << c.b;
    EXPECT_EQ(dmp::diff_commonOverlap(T(c.a), T(c.b)), c.overlap) << c.a << " | " << c.b;
  }
}

// Each row lists the expected split: the part of each text before and after the shared run, then
// the run itself. For example, "1234567890" and "a345678z" share "345678", which leaves "12" and
// "90" around it in the first text and "a" and "z" in the second. Swapping the inputs swaps the
// first two pairs of pieces.
TEST(DmpDiff, HalfMatch) {
  struct Case {
    const char *a, *b;
    std::vector<const char*> expected;  // text1A, text1B, text2A, text2B, common; empty: none
  };
  dmp::Settings s;
  for (const Case& c : std::vector<Case>{
           {"1234567890", "abcdef", {}},
           {"12345", "23", {}},
           {"1234567890", "a345678z", {"12", "90", "a", "z", "345678"}},
           {"a345678z", "1234567890", {"a", "z", "12", "90", "345678"}},
           {"abc56789z", "1234567890", {"abc", "z", "1234", "0", "56789"}},
           {"a23456xyz", "1234567890", {"a", "xyz", "1", "7890", "23456"}},
           {"121231234123451234123121", "a1234123451234z", {"12123", "123121", "a", "z", "1234123451234"}},
           {"x-=-=-=-=-=-=-=-=-=-=-=-=", "xx-=-=-=-=-=-=-=", {"", "-=-=-=-=-=", "x", "", "x-=-=-=-=-=-=-="}},
           {"-=-=-=-=-=-=-=-=-=-=-=-=y", "-=-=-=-=-=-=-=yy", {"-=-=-=-=-=", "", "", "y", "-=-=-=-=-=-=-=y"}},
           // Not the best, but the one found.
           {"qHilloHelloHew", "xHelloHeHulloy", {"qHillo", "w", "x", "Hulloy", "HelloHe"}},
       }) {
    const dmp::Text a = T(c.a), b = T(c.b);  // the result points into them
    const auto hm = dmp::diff_halfMatch(s, a, b);
    // An empty expected list means this pair must give no split at all.
    if (c.expected.empty()) {
      EXPECT_FALSE(hm.has_value()) << c.a << " | " << c.b;
      continue;
    }
    // ASSERT stops this row before hm is dereferenced when it holds no value.
    ASSERT_TRUE(hm.has_value()) << c.a << " | " << c.b;
    // The five pieces are compared as one vector of strings, so a failure prints every piece at
    // once.
    EXPECT_EQ((std::vector<std::string>{S(hm->text1A), S(hm->text1B), S(hm->text2A), S(hm->text2B), S(hm->common)}),
              (std::vector<std::string>(c.expected.begin(), c.expected.end())))
        << c.a << " | " << c.b;
  }
  s.DiffTimeout = 0;  // without a time limit the optimal diff is wanted
  // This is the same pair that gave the non-optimal split above. With no time limit it gives no
  // split, so the split is only produced when a timeout is set.
  EXPECT_FALSE(dmp::diff_halfMatch(s, T("qHilloHelloHew"), T("xHelloHeHulloy")).has_value());
}

// diff_cleanupMerge joins neighbouring pieces of the same kind and puts each deletion before its
// insertion. It also turns the common ends of a deletion/insertion pair into equalities. For
// example, Del "a", Ins "abc", Del "dc" gathers into the deletion "adc" and the insertion "abc".
// Their shared "a" and "c" then become equalities, giving Eq "a", Del "d", Ins "b", Eq "c". An
// edit is also slid across an equality when that lets two equalities merge: Eq "a", Ins "ba", Eq
// "c" becomes Ins "ab", Eq "ac".
TEST(DmpDiff, CleanupMerge) {
  struct Case {
    dmp::Diffs in, out;
  };
  for (const Case& c : std::vector<Case>{
           {{}, {}},
           {{Eq("a"), Del("b"), Ins("c")}, {Eq("a"), Del("b"), Ins("c")}},
           {{Eq("a"), Eq("b"), Eq("c")}, {Eq("abc")}},
           {{Del("a"), Del("b"), Del("c")}, {Del("abc")}},
           {{Ins("a"), Ins("b"), Ins("c")}, {Ins("abc")}},
           {{Del("a"), Ins("b"), Del("c"), Ins("d"), Eq("e"), Eq("f")}, {Del("ac"), Ins("bd"), Eq("ef")}},
           {{Del("a"), Ins("abc"), Del("dc")}, {Eq("a"), Del("d"), Ins("b"), Eq("c")}},
           {{Eq("x"), Del("a"), Ins("abc"), Del("dc"), Eq("y")}, {Eq("xa"), Del("d"), Ins("b"), Eq("cy")}},
           {{Eq("a"), Ins("ba"), Eq("c")}, {Ins("ab"), Eq("ac")}},
           {{Eq("c"), Ins("ab"), Eq("a")}, {Eq("ca"), Ins("ba")}},
           {{Eq("a"), Del("b"), Eq("c"), Del("ac"), Eq("x")}, {Del("abc"), Eq("acx")}},
           {{Eq("x"), Del("ca"), Eq("c"), Del("b"), Eq("a")}, {Eq("xca"), Del("cba")}},
           {{Del("b"), Ins("ab"), Eq("c")}, {Ins("a"), Eq("bc")}},
           {{Eq(""), Ins("a"), Eq("b")}, {Ins("a"), Eq("b")}},
           // A replacement that vanishes leaves its neighbours unmerged, as the reference does.
           {{Eq("a"), Del("b"), Ins("b"), Eq("c")}, {Eq("ab"), Eq("c")}},
       }) {
    // The copy is needed because c is const and the call rewrites its argument.
    dmp::Diffs d = c.in;
    dmp::diff_cleanupMerge(d);
    EXPECT_EQ(d, c.out) << Show(c.in) << "-> " << Show(d);
  }
}

// diff_cleanupSemanticLossless moves an edit sideways between its two equalities without changing
// either text. It stops where the edit lines up with the best boundary, as the comment in the
// table lists. For example, "The c" + Ins "ow and the c" + "at." shifts one symbol left so the
// insertion starts at a word: "The ", "cow and the ", "cat.". If a shift empties an equality, that
// equality is dropped, as in Eq "a", Del "a", Eq "ax" becoming Del "a", Eq "aax".
TEST(DmpDiff, CleanupSemanticLossless) {
  struct Case {
    dmp::Diffs in, out;
  };
  for (const Case& c : std::vector<Case>{
           {{}, {}},
           // Blank lines, then line breaks, then word boundaries are preferred.
           {{Eq("AAA\r\n\r\nBBB"), Ins("\r\nDDD\r\n\r\nBBB"), Eq("\r\nEEE")},
            {Eq("AAA\r\n\r\n"), Ins("BBB\r\nDDD\r\n\r\n"), Eq("BBB\r\nEEE")}},
           {{Eq("AAA\r\nBBB"), Ins(" DDD\r\nBBB"), Eq(" EEE")}, {Eq("AAA\r\n"), Ins("BBB DDD\r\n"), Eq("BBB EEE")}},
           {{Eq("The c"), Ins("ow and the c"), Eq("at.")}, {Eq("The "), Ins("cow and the "), Eq("cat.")}},
           {{Eq("The-c"), Ins("ow-and-the-c"), Eq("at.")}, {Eq("The-"), Ins("cow-and-the-"), Eq("cat.")}},
           {{Eq("a"), Del("a"), Eq("ax")}, {Del("a"), Eq("aax")}},
           {{Eq("xa"), Del("a"), Eq("a")}, {Eq("xaa"), Del("a")}},
           {{Eq("The xxx. The "), Ins("zzz. The "), Eq("yyy.")}, {Eq("The xxx."), Ins(" The zzz."), Eq(" The yyy.")}},
           // Letters of any script count as word characters, no-break space as space.
           {{Eq("Grü"), Ins("ße Grü"), Eq("ße")}, {Eq("Grüße"), Ins(" Grüße")}},
           {{Eq("x\xc2\xa0y"), Ins("z\xc2\xa0y"), Eq("w")}, {Eq("x\xc2\xa0"), Ins("yz\xc2\xa0"), Eq("yw")}},
       }) {
    dmp::Diffs d = c.in;
    dmp::diff_cleanupSemanticLossless(d);
    EXPECT_EQ(d, c.out) << Show(c.in) << "-> " << Show(d);
  }
}

// diff_cleanupSemantic folds small equalities that sit between edits into those edits. For
// example, Del "a", Eq "b", Del "c" becomes Del "abc", Ins "b". It also pulls out the overlap
// between a deletion and the insertion that follows it. For "abcxxx" and "xxxdef" the 3-symbol
// overlap is taken out as Eq "xxx", while for "abcxx" and "xxdef" an overlap of 2 in 5 symbols is
// left as it is. When the insertion's end overlaps the deletion's start, the order flips: Ins
// "def", Eq "xxx", Del "abc".
TEST(DmpDiff, CleanupSemantic) {
  struct Case {
    dmp::Diffs in, out;
  };
  for (const Case& c : std::vector<Case>{
           {{}, {}},
           {{Del("ab"), Ins("cd"), Eq("12"), Del("e")}, {Del("ab"), Ins("cd"), Eq("12"), Del("e")}},
           {{Del("abc"), Ins("ABC"), Eq("1234"), Del("wxyz")}, {Del("abc"), Ins("ABC"), Eq("1234"), Del("wxyz")}},
           {{Del("a"), Eq("b"), Del("c")}, {Del("abc"), Ins("b")}},
           {{Del("ab"), Eq("cd"), Del("e"), Eq("f"), Ins("g")}, {Del("abcdef"), Ins("cdfg")}},
           {{Ins("1"), Eq("A"), Del("B"), Ins("2"), Eq("_"), Ins("1"), Eq("A"), Del("B"), Ins("2")},
            {Del("AB_AB"), Ins("1A2_1A2")}},
           {{Eq("The c"), Del("ow and the c"), Eq("at.")}, {Eq("The "), Del("cow and the "), Eq("cat.")}},
           {{Del("abcxx"), Ins("xxdef")}, {Del("abcxx"), Ins("xxdef")}},
           {{Del("abcxxx"), Ins("xxxdef")}, {Del("abc"), Eq("xxx"), Ins("def")}},
           {{Del("xxxabc"), Ins("defxxx")}, {Ins("def"), Eq("xxx"), Del("abc")}},
           {{Del("abcd1212"), Ins("1212efghi"), Eq("----"), Del("A3"), Ins("3BC")},
            {Del("abcd"), Eq("1212"), Ins("efghi"), Eq("----"), Del("A"), Eq("3"), Ins("BC")}},
       }) {
    dmp::Diffs d = c.in;
    dmp::diff_cleanupSemantic(d);
    EXPECT_EQ(d, c.out) << Show(c.in) << "-> " << Show(d);
  }
}

// diff_cleanupEfficiency folds short equalities that are surrounded by edits into one replacement,
// using DiffEditCost as the limit. At cost 4 the 4-symbol "wxyz" between two replacements is kept,
// while the 3-symbol "xyz" is absorbed. At cost 5, "wxyz" is absorbed as well. The row Ins "12",
// Eq "x", Del "cd", Ins "34" has edits on three sides only, yet its 1-symbol equality is still
// folded at cost 4.
TEST(DmpDiff, CleanupEfficiency) {
  struct Case {
    int editCost;
    dmp::Diffs in, out;
  };
  for (const Case& c : std::vector<Case>{
           {4, {}, {}},
           {4, {Del("ab"), Ins("12"), Eq("wxyz"), Del("cd"), Ins("34")},
            {Del("ab"), Ins("12"), Eq("wxyz"), Del("cd"), Ins("34")}},
           {4, {Del("ab"), Ins("12"), Eq("xyz"), Del("cd"), Ins("34")}, {Del("abxyzcd"), Ins("12xyz34")}},
           {4, {Ins("12"), Eq("x"), Del("cd"), Ins("34")}, {Del("xcd"), Ins("12x34")}},
           {4, {Del("ab"), Ins("12"), Eq("xy"), Ins("34"), Eq("z"), Del("cd"), Ins("56")},
            {Del("abxyzcd"), Ins("12xy34z56")}},
           {5, {Del("ab"), Ins("12"), Eq("wxyz"), Del("cd"), Ins("34")}, {Del("abwxyzcd"), Ins("12wxyz34")}},
       }) {
    // A fresh Settings is made in each row because every row sets its own edit cost.
    dmp::Settings s;
    s.DiffEditCost = c.editCost;
    dmp::Diffs d = c.in;
    dmp::diff_cleanupEfficiency(s, d);
    EXPECT_EQ(d, c.out) << Show(c.in) << "-> " << Show(d);
  }
}

// diff_text1 rebuilds the first text from the equalities and deletions, and diff_text2 the second
// text from the equalities and insertions.
TEST(DmpDiff, TextsIndexAndLevenshtein) {
  const dmp::Diffs d = {Eq("jump"), Del("s"), Ins("ed"), Eq(" over "), Del("the"), Ins("a"), Eq(" lazy")};
  EXPECT_EQ(S(dmp::diff_text1(d)), "jumps over the lazy");
  EXPECT_EQ(S(dmp::diff_text2(d)), "jumped over a lazy");
  // Position 2 of the first text "axyz" is 'y', which sits at position 5 in the second text
  // "1234xyz".
  EXPECT_EQ(dmp::diff_xIndex({Del("a"), Ins("1234"), Eq("xyz")}, 2), 5u);
  // Position 3 of "a1234xyz" lies inside the deleted "1234", so it maps to where that deletion sat
  // in the second text, which is 1.
  EXPECT_EQ(dmp::diff_xIndex({Eq("a"), Del("1234"), Eq("xyz")}, 3), 1u);  // inside a deletion
  // A deletion directly next to an insertion counts as the larger of the two, max(3, 4) = 4,
  // whichever side the equality is on.
  EXPECT_EQ(dmp::diff_levenshtein({Del("abc"), Ins("1234"), Eq("xyz")}), 4u);
  EXPECT_EQ(dmp::diff_levenshtein({Eq("xyz"), Del("abc"), Ins("1234")}), 4u);
  // With the equality between them they no longer pair up, and the cost is 3 + 4 = 7.
  EXPECT_EQ(dmp::diff_levenshtein({Del("abc"), Eq("xyz"), Ins("1234")}), 7u);
}

// With an unreachable deadline diff_bisect returns the minimal edit of "cat" into "map". With a
// deadline already past it gives up and replaces the whole text.
TEST(DmpDiff, Bisect) {
  const dmp::Settings s;
  EXPECT_EQ(dmp::diff_bisect(s, T("cat"), T("map"), dmp::Deadline::max()),
            (dmp::Diffs{Del("c"), Ins("m"), Eq("a"), Del("t"), Ins("p")}));
  // Out of time: everything replaced.
  EXPECT_EQ(dmp::diff_bisect(s, T("cat"), T("map"), dmp::Clock::now() - std::chrono::seconds(1)),
            (dmp::Diffs{Del("cat"), Ins("map")}));
}

// With no time limit, diff_main must return exactly these minimal diffs. For example, "abc"
// against "ab123c" keeps "ab" and "c" and inserts "123" between them. The escaped rows check that
// a multibyte symbol is inserted or deleted as a whole.
TEST(DmpDiff, Main) {
  struct Case {
    const char *a, *b;
    dmp::Diffs expected;
  };
  dmp::Settings s;
  s.DiffTimeout = 0;  // the minimal diff
  for (const Case& c : std::vector<Case>{
           {"", "", {}},
           {"abc", "abc", {Eq("abc")}},
           {"abc", "ab123c", {Eq("ab"), Ins("123"), Eq("c")}},
           {"a123bc", "abc", {Eq("a"), Del("123"), Eq("bc")}},
           {"abc", "a123b456c", {Eq("a"), Ins("123"), Eq("b"), Ins("456"), Eq("c")}},
           {"a123b456c", "abc", {Eq("a"), Del("123"), Eq("b"), Del("456"), Eq("c")}},
           {"a", "b", {Del("a"), Ins("b")}},
           {"Apples are a fruit.", "Bananas are also fruit.",
            {Del("Apple"), Ins("Banana"), Eq("s are a"), Ins("lso"), Eq(" fruit.")}},
           {"ax\t", "\xda\x80x", {Del("a"), Ins("\xda\x80"), Eq("x"), Del("\t")}},
           {"1ayb2", "abxab", {Del("1"), Eq("a"), Del("y"), Eq("b"), Del("2"), Ins("xab")}},
           {"abcy", "xaxcxabc", {Ins("xaxcx"), Eq("abc"), Del("y")}},
           {"ABCDa=bcd=efghijklmnopqrsEFGHIJKLMNOefg", "a-bcd-efghijklmnopqrs",
            {Del("ABCD"), Eq("a"), Del("="), Ins("-"), Eq("bcd"), Del("="), Ins("-"), Eq("efghijklmnopqrs"),
             Del("EFGHIJKLMNOefg")}},
           {"a [[Pennsylvania]] and [[New", " and [[Pennsylvania]]",
            {Ins(" "), Eq("a"), Ins("nd"), Eq(" [[Pennsylvania]]"), Del(" and [[New")}},
           // Characters beyond the Basic Multilingual Plane are single symbols.
           {"a\xf0\x9f\x98\x80" "b", "a\xf0\x9f\x98\x81" "b", {Eq("a"), Del("\xf0\x9f\x98\x80"), Ins("\xf0\x9f\x98\x81"), Eq("b")}},
       }) {
    // gtest evaluates the streamed message only when the check fails, so the second diff_main call
    // runs only to print the diff that was actually produced.
    EXPECT_EQ(dmp::diff_main(s, T(c.a), T(c.b)), c.expected) << c.a << " | " << c.b << "\n"
                                                               << Show(dmp::diff_main(s, T(c.a), T(c.b)));
  }
}

// With a 0.1 s limit on texts far too large to diff minimally, diff_main must use up the limit and
// still return quickly. It must also return a diff that rebuilds both texts exactly.
TEST(DmpDiff, TimeoutSettlesForCoarserDiff) {
  dmp::Settings s;
  s.DiffTimeout = 0.1;
  std::string a = "`Twas brillig, and the slithy toves\nDid gyre and gimble in the wabe:\nAll mimsy were the borogoves,\n"
                  "And the mome raths outgrabe.\n";
  std::string b = "I am the very model of a modern major general,\nI've information vegetable, animal, and mineral,\n"
                  "I know the kings of England, and I quote the fights historical,\nFrom Marathon to Waterloo, in order "
                  "categorical.\n";
  // Each pass doubles both texts, so after ten passes each one holds 1024 copies of its verse.
  for (int i = 0; i < 10; ++i) a += a, b += b;  // large enough to take far longer than the limit
  const auto started = dmp::Clock::now();
  const dmp::Diffs d = dmp::diff_main(s, T(a), T(b));
  const double elapsed = std::chrono::duration<double>(dmp::Clock::now() - started).count();
  // Elapsed time below the limit would mean the search ended without using the time it was
  // allowed.
  EXPECT_GE(elapsed, 0.1);
  EXPECT_LT(elapsed, 2.0);
  EXPECT_EQ(S(dmp::diff_text1(d)), a);
  EXPECT_EQ(S(dmp::diff_text2(d)), b);
}

// The first pair differs on every line, so the line-mode diff must equal the symbol diff. The
// second pair shares every even line, and there only a valid diff that rebuilds both texts is
// required.
TEST(DmpDiff, LineModeGivesAValidDiff) {
  dmp::Settings s;
  s.DiffTimeout = 0;
  std::string a, b;
  for (int i = 0; i < 13; ++i) a += "1234567890\n", b += "abcdefghij\n";
  EXPECT_EQ(dmp::diff_main(s, T(a), T(b), true), dmp::diff_main(s, T(a), T(b), false));
  a = b = "";
  // Lines with an even i stay equal to a's line and odd ones are replaced, which gives seven
  // shared lines out of 13.
  for (int i = 0; i < 13; ++i) a += "1234567890\n", b += i % 2 ? "abcdefghij\n" : "1234567890\n";
  const dmp::Diffs lines = dmp::diff_main(s, T(a), T(b), true);
  EXPECT_EQ(S(dmp::diff_text1(lines)), a);
  EXPECT_EQ(S(dmp::diff_text2(lines)), b);
}

// Each pair of wide values sits on either side of a width limit: 0xff/0x100, 0x7fff/0x8000 and
// 0xffff/0x10000. 0x10ffff is the largest Unicode code point.
TEST(DmpDiff, SameResultOnEverySymbolWidth) {
  // Texts within one byte, two bytes and beyond are diffed on different widths;
  // lengths past the vector blocks and values at the width limits must survive.
  // The diff must have the same shape as for the texts with 'Z' in place of the wide symbol.
  dmp::Settings s;
  s.DiffTimeout = 0;
  // make builds 45 symbols and puts high at every index divisible by every. With every = 7 that is
  // seven places (0, 7, ..., 42); with every = 11 it is five places (0, 11, 22, 33, 44). Every
  // other index gets 'a' + i % 26.
  const auto make = [](char32_t high, int every) {
    dmp::Text t;
    for (int i = 0; i < 45; ++i) t.push_back(i % every == 0 ? high : static_cast<char32_t>('a' + i % 26));
    return t;
  };
  // shape keeps only each piece's kind and length. That lets diffs over different symbols be
  // compared with the baseline.
  const auto shape = [](const dmp::Diffs& d) {
    std::vector<std::pair<dmp::Operation, std::size_t>> out;
    for (const auto& x : d) out.emplace_back(x.operation, x.text.size());
    return out;
  };
  // 'Z' never occurs among the lowercase filler, so it plays the same part in the baseline as each
  // wide symbol does below.
  const dmp::Diffs baseline = dmp::diff_main(s, make(U'Z', 7), make(U'Z', 11));
  for (const char32_t high : {U'\u00ff', U'\u0100', U'\u7fff', U'\u8000', U'\uffff', U'\U00010000', U'\U0010ffff'}) {
    const dmp::Text a = make(high, 7), b = make(high, 11);
    const dmp::Diffs d = dmp::diff_main(s, a, b);
    // The cast prints the failing symbol as a number.
    EXPECT_EQ(dmp::diff_text1(d), a) << static_cast<unsigned>(high);
    EXPECT_EQ(dmp::diff_text2(d), b) << static_cast<unsigned>(high);
    EXPECT_EQ(shape(d), shape(baseline)) << static_cast<unsigned>(high);
  }
}
