/*
 * Tests the patch functions: reading and writing patch text, including escaping and malformed
 * input, and making patches. It also covers adding context and padding, splitting long hunks, and
 * applying patches under fuzzy and exact settings. The last tests use the string-level
 * MakeTextPatch and ApplyTextPatch with both encodings. exact() holds the settings the merge uses,
 * and bits renders per-hunk outcomes as '1'/'0' for comparison.
 */
#include <gtest/gtest.h>

#include "dmp_test_util.h"

using namespace dmptest;

namespace {

const char* kText1 = "The quick brown fox jumps over the lazy dog.";
const char* kText2 = "That quick brown fox jumped over a lazy dog.";

// The settings the merge applies patches with: exact text at the expected place only.
dmp::Settings exact() {
  // With a zero threshold, zero distance and zero delete threshold, a hunk applies only where its
  // text stands unchanged at the expected position.
  dmp::Settings s;
  s.MatchThreshold = 0.0;
  s.MatchDistance = 0;
  s.PatchDeleteThreshold = 0.0;
  return s;
}

// The patch text is written with patch_toText's default encoding.
std::string toText(const dmp::Patches& p) { return dmp::patch_toText(p); }
std::string bits(const std::vector<bool>& v) {
  std::string s;
  for (const bool b : v) s.push_back(b ? '1' : '0');
  return s;
}

}  // namespace

// Parsing and printing each text must give the text back unchanged. The rows show the header
// forms: a length of 1 prints without ",1", and an empty side prints as "0,0" with its start one
// lower.
TEST(DmpPatchText, RoundTrip) {
  for (const char* text : {
           "",
           "@@ -21,18 +22,17 @@\n jump\n-s\n+ed\n  over \n-the\n+a\n %0Alaz\n",
           "@@ -1,9 +1,9 @@\n-f\n+F\n oo+fooba\n@@ -7,9 +7,9 @@\n obar\n-,\n+.\n  tes\n",
           "@@ -1 +1 @@\n-a\n+b\n",
           "@@ -1,3 +0,0 @@\n-abc\n",
           "@@ -0,0 +1,3 @@\n+abc\n",
           "@@ -1,3 +1,3 @@\n x\n-%F0%9F%98%80\n+%C3%A9\n y\n",
       })
    EXPECT_EQ(toText(dmp::patch_fromText(text)), text);
  const dmp::Patches p = dmp::patch_fromText("@@ -21,18 +22,17 @@\n jump\n-s\n+ed\n  over \n-the\n+a\n %0Alaz\n");
  ASSERT_EQ(p.size(), 1u);
  // The header "-21" is one-based, so the start is stored as 20.
  EXPECT_EQ(p[0].start1, 20);
  EXPECT_EQ(p[0].length1, 18);
  EXPECT_EQ(p[0].start2, 21);
  EXPECT_EQ(p[0].length2, 17);
  // The escaped "%0A" in the last context line is read back as a real newline.
  EXPECT_EQ(p[0].diffs.back(), Eq("\nlaz"));
}

TEST(DmpPatchText, Escaping) {
  struct Case {
    const char *text, *escaped;
  };
  // Symbols outside the set that is left plain become %XX of their UTF-8 bytes, with hex in upper
  // case. '%' itself becomes %25, so unescaping is never ambiguous.
  for (const Case& c : std::vector<Case>{
           {"`1234567890-=[]\\;',./", "%601234567890-=%5B%5D%5C;',./"},
           {"~!@#$%^&*()_+{}|:\"<>?", "~!@#$%25%5E&*()_+%7B%7D%7C:%22%3C%3E?"},
           {"a b\tc\r\nd", "a b%09c%0D%0Ad"},
           {"\x01\x7f", "%01%7F"},
           {"\xc3\xa9", "%C3%A9"},                  // UTF-8 bytes of one character
           {"\xe2\x82\xac", "%E2%82%AC"},
           {"\xf0\x9f\x98\x80", "%F0%9F%98%80"},  // astral plane
       }) {
    // A single insertion at the start of an empty text. Its second length is the symbol count of
    // the inserted text, so the header matches what parsing will rebuild.
    const dmp::Patches p = {{{Ins(c.text)}, 0, 0, 0, static_cast<std::int64_t>(T(c.text).size())}};
    const std::string text = toText(p);
    // Only the body line after the header is compared.
    EXPECT_EQ(text.substr(text.find('\n') + 1), std::string("+") + c.escaped + "\n") << c.text;
    EXPECT_EQ(dmp::patch_fromText(text), p) << c.text;
  }
  // Byte texts escape each byte on its own, and read back the same bytes.
  const dmp::Patches bytes = {{{Del("x"), {dmp::Operation::Insert, dmp::FromBytes("\xe9\xff")}}, 0, 0, 1, 2}};
  // With one symbol per byte, the two-symbol insertion prints as "+1,2" and each byte is escaped
  // on its own.
  EXPECT_EQ(dmp::patch_toText(bytes, dmp::Encoding::Bytes), "@@ -1 +1,2 @@\n-x\n+%E9%FF\n");
  EXPECT_EQ(dmp::patch_fromText("@@ -1 +1,2 @@\n-x\n+%E9%FF\n", dmp::Encoding::Bytes), bytes);
}

TEST(DmpPatchText, Malformed) {
  struct Case {
    std::string text;
    dmp::Encoding encoding;
    std::string message;
  };
  // Each row must throw PatchTextError with exactly this message. The "\r\n" row fails because
  // only '\n' ends a line, which leaves '\r' in the header. The 16-digit start is rejected as an
  // invalid header, not wrapped.
  for (const Case& c : std::vector<Case>{
           {"Bad\nPatch\n", dmp::Encoding::Utf8, "Invalid patch string: Bad"},
           {"\n@@ -1 +1 @@\n", dmp::Encoding::Utf8, "Invalid patch string: "},
           {"@@ -1,2 +1,3 @@\r\n", dmp::Encoding::Utf8, "Invalid patch string: @@ -1,2 +1,3 @@\r"},
           {"@@ -a +1 @@\n", dmp::Encoding::Utf8, "Invalid patch string: @@ -a +1 @@"},
           {"@@ -1234567890123456 +1 @@\n", dmp::Encoding::Utf8, "Invalid patch string: @@ -1234567890123456 +1 @@"},
           {"@@ -1 +1 @@\n!x\n", dmp::Encoding::Utf8, "Invalid patch mode: '!'\nx"},
           {"@@ -1 +1 @@\n+%zz\n", dmp::Encoding::Utf8, "Invalid escape in patch line: %zz"},
           {"@@ -1 +1 @@\n+ab%4\n", dmp::Encoding::Utf8, "Invalid escape in patch line: ab%4"},
           {"@@ -1 +1 @@\n+%C3\n", dmp::Encoding::Utf8, "Invalid UTF-8 in patch line: %C3"},
       }) {
    try {
      dmp::patch_fromText(c.text, c.encoding);
      // This is reached only when no error was thrown. An exception of any other type escapes and
      // fails the test.
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const dmp::PatchTextError& e) {
      EXPECT_EQ(e.what(), c.message);
    }
  }
  // A lone byte is fine where every symbol is a byte.
  EXPECT_EQ(dmp::patch_fromText("@@ -1 +1 @@\n+%C3\n", dmp::Encoding::Bytes)[0].diffs[0].text, dmp::FromBytes("\xc3"));
}

TEST(DmpPatch, Make) {
  const dmp::Settings s;
  // Two empty texts give an empty patch text.
  EXPECT_EQ(toText(dmp::patch_make(s, T(""), T(""))), "");
  // The two-text form: line-assisted diff with the semantic clean-ups.
  EXPECT_EQ(toText(dmp::patch_make(s, T(kText2), T(kText1))),
            "@@ -1,8 +1,7 @@\n Th\n-at\n+e\n  qui\n@@ -21,17 +21,18 @@\n jump\n-ed\n+s\n  over \n-a\n+the\n  laz\n");
  const std::string expected =
      "@@ -1,11 +1,12 @@\n Th\n-e\n+at\n  quick b\n@@ -22,18 +22,17 @@\n jump\n-s\n+ed\n  over \n-the\n+a\n  laz\n";
  EXPECT_EQ(toText(dmp::patch_make(s, T(kText1), T(kText2))), expected);
  // From a diff, with or without the source text.
  const dmp::Diffs diffs = dmp::diff_main(s, T(kText1), T(kText2));
  // Making the patch from the diff alone, or from the source text and the diff, must give the same
  // text as the two-text call above it.
  EXPECT_EQ(toText(dmp::patch_make(s, diffs)), expected);
  EXPECT_EQ(toText(dmp::patch_make(s, T(kText1), diffs)), expected);
  // Context grows until it is unique.
  std::string repeated;
  for (int i = 0; i < 100; ++i) repeated += "abcdef";
  // The text is 100 copies of "abcdef". A short context around the "123" added at the end would
  // also match earlier copies, so the context grows to 28 symbols, starting at 573 = 600 - 28 + 1.
  EXPECT_EQ(toText(dmp::patch_make(s, T(repeated), T(repeated + "123"))),
            "@@ -573,28 +573,31 @@\n cdefabcdefabcdefabcdefabcdef\n+123\n");
  // Positions count characters, not bytes.
  EXPECT_EQ(toText(dmp::patch_make(s, T("\xf0\x9f\x98\x80\xc3\xa9 one two"), T("\xf0\x9f\x98\x80\xc3\xa9 one three"))),
            "@@ -5,6 +5,8 @@\n ne t\n-wo\n+hree\n");
}

// patch_addContext adds context on both sides and then widens it until the hunk is unique in the
// text. In the first row the hunk deleting "jump" at 21 gains "fox " before it and "s ov" after
// it. That moves the start to 17 and grows the source length from 4 to 12. The lines " fox " and "
// s ov" begin with the equality marker.
TEST(DmpPatch, AddContext) {
  struct Case {
    const char *patch, *text, *expected;
  };
  const dmp::Settings s;
  for (const Case& c : std::vector<Case>{
           {"@@ -21,4 +21,10 @@\n-jump\n+somersault\n", "The quick brown fox jumps over the lazy dog.",
            "@@ -17,12 +17,18 @@\n fox \n-jump\n+somersault\n s ov\n"},
           // Not enough trailing context.
           {"@@ -21,4 +21,10 @@\n-jump\n+somersault\n", "The quick brown fox jumps.",
            "@@ -17,10 +17,16 @@\n fox \n-jump\n+somersault\n s.\n"},
           // Not enough leading context.
           {"@@ -3 +3,2 @@\n-e\n+at\n", "The quick brown fox jumps.", "@@ -1,7 +1,8 @@\n Th\n-e\n+at\n  qui\n"},
           // Ambiguous: the context grows.
           {"@@ -3 +3,2 @@\n-e\n+at\n", "The quick brown fox jumps.  The quick brown fox crashes.",
            "@@ -1,27 +1,28 @@\n Th\n-e\n+at\n  quick brown fox jumps. \n"},
       }) {
    // Only the first hunk of each parsed text is used.
    dmp::Patch p = dmp::patch_fromText(c.patch)[0];
    dmp::patch_addContext(s, p, T(c.text));
    EXPECT_EQ(toText({p}), c.expected) << c.patch;
  }
}

// patch_addPadding returns the four padding symbols and changes the patches in place. It puts the
// padding at both ends of the text and shifts every start by 4. Hunks at an edge take padding
// symbols as context: for "XY" the context becomes three padding symbols plus X before the
// insertion, and Y plus three after it. A hunk far from both edges only moves from 1 to 5.
TEST(DmpPatch, AddPadding) {
  struct Case {
    const char *text1, *text2, *before, *after;
  };
  const dmp::Settings s;
  for (const Case& c : std::vector<Case>{
           // Both edges full.
           {"", "test", "@@ -0,0 +1,4 @@\n+test\n", "@@ -1,8 +1,12 @@\n %01%02%03%04\n+test\n %01%02%03%04\n"},
           // Both edges partial.
           {"XY", "XtestY", "@@ -1,2 +1,6 @@\n X\n+test\n Y\n", "@@ -2,8 +2,12 @@\n %02%03%04X\n+test\n Y%01%02%03\n"},
           // Both edges none.
           {"XXXXYYYY", "XXXXtestYYYY", "@@ -1,8 +1,12 @@\n XXXX\n+test\n YYYY\n",
            "@@ -5,8 +5,12 @@\n XXXX\n+test\n YYYY\n"},
       }) {
    dmp::Patches p = dmp::patch_make(s, T(c.text1), T(c.text2));
    EXPECT_EQ(toText(p), c.before);
    EXPECT_EQ(S(dmp::patch_addPadding(s, p)), "\x01\x02\x03\x04");
    EXPECT_EQ(toText(p), c.after);
  }
}

// patch_splitMax cuts hunks whose source text is too long, and in these rows the pieces cover at
// most 32 symbols. In the 70-digit deletion row, each piece keeps 4 symbols of trailing context
// ("9012", then "7890"). The next piece starts at those same symbols, so its start is 28 later: 1,
// 29, 57.
TEST(DmpPatch, SplitMax) {
  struct Case {
    const char *text1, *text2, *expected;  // expected nullptr: unchanged
  };
  const dmp::Settings s;
  for (const Case& c : std::vector<Case>{
           {"abcdefghijklmnopqrstuvwxyz01234567890", "XabXcdXefXghXijXklXmnXopXqrXstXuvXwxXyzX01X23X45X67X89X0",
            "@@ -1,32 +1,46 @@\n+X\n ab\n+X\n cd\n+X\n ef\n+X\n gh\n+X\n ij\n+X\n kl\n+X\n mn\n+X\n op\n+X\n qr\n+X\n "
            "st\n+X\n uv\n+X\n wx\n+X\n yz\n+X\n 012345\n@@ -25,13 +39,18 @@\n zX01\n+X\n 23\n+X\n 45\n+X\n 67\n+X\n "
            "89\n+X\n 0\n"},
           // A large deletion passes whole.
           {"abcdef1234567890123456789012345678901234567890123456789012345678901234567890uvwxyz", "abcdefuvwxyz",
            nullptr},
           {"1234567890123456789012345678901234567890123456789012345678901234567890", "abc",
            "@@ -1,32 +1,4 @@\n-1234567890123456789012345678\n 9012\n@@ -29,32 +1,4 @@\n-9012345678901234567890123456\n "
            "7890\n@@ -57,14 +1,3 @@\n-78901234567890\n+abc\n"},
           {"abcdefghij , h : 0 , t : 1 abcdefghij , h : 0 , t : 1 abcdefghij , h : 0 , t : 1",
            "abcdefghij , h : 1 , t : 1 abcdefghij , h : 1 , t : 1 abcdefghij , h : 0 , t : 1",
            "@@ -2,32 +2,32 @@\n bcdefghij , h : \n-0\n+1\n  , t : 1 abcdef\n@@ -29,32 +29,32 @@\n bcdefghij , h : "
            "\n-0\n+1\n  , t : 1 abcdef\n"},
       }) {
    dmp::Patches p = dmp::patch_make(s, T(c.text1), T(c.text2));
    const std::string before = toText(p);
    dmp::patch_splitMax(s, p);
    // Rows with nullptr expect the patch text to stay exactly as it was before the split.
    EXPECT_EQ(toText(p), c.expected ? c.expected : before) << c.text1;
  }
}

// Each results string has one digit per hunk, in order. The large-deletion rows vary only the
// target and PatchDeleteThreshold, which defaults to 0.5 in Case. The same changed middle is
// rejected at 0.5 and accepted at 0.6.
TEST(DmpPatch, Apply) {
  struct Case {
    const char *text1, *text2, *target, *expected, *results;
    double deleteThreshold = 0.5;
  };
  const std::string bigOld = "x1234567890123456789012345678901234567890123456789012345678901234567890y";
  for (const Case& c : std::vector<Case>{
           {"", "", "Hello world.", "Hello world.", ""},
           {kText1, kText2, kText1, kText2, "11"},
           // Fuzzy: the context moved and changed a little.
           {kText1, kText2, "The quick red rabbit jumps over the tired tiger.",
            "That quick red rabbit jumped over a tired tiger.", "11"},
           // Nothing to recognise.
           {kText1, kText2, "I am the very model of a modern major general.",
            "I am the very model of a modern major general.", "00"},
           // A large deletion whose middle changed a little.
           {bigOld.c_str(), "xabcy", "x123456789012345678901234567890-----++++++++++-----123456789012345678901234567890y",
            "xabcy", "11"},
           // ... or too much for the delete threshold ...
           {bigOld.c_str(), "xabcy",
            "x12345678901234567890---------------++++++++++---------------12345678901234567890y",
            "xabc12345678901234567890---------------++++++++++---------------12345678901234567890y", "01"},
           // ... unless the threshold is loosened.
           {bigOld.c_str(), "xabcy",
            "x12345678901234567890---------------++++++++++---------------12345678901234567890y", "xabcy", "11", 0.6},
           // Edges.
           {"", "test", "", "test", "1"},
           {"XY", "XtestY", "XY", "XtestY", "1"},
           {"y", "y123", "x", "x123", "1"},
       }) {
    dmp::Settings s;
    s.PatchDeleteThreshold = c.deleteThreshold;
    const dmp::Patches patches = dmp::patch_make(s, T(c.text1), T(c.text2));
    const dmp::Patches copy = patches;
    const dmp::ApplyResult r = dmp::patch_apply(s, patches, T(c.target));
    EXPECT_EQ(S(r.text), c.expected) << c.target;
    EXPECT_EQ(bits(r.applied), c.results) << c.target;
    EXPECT_EQ(patches, copy);  // the patches are not touched
  }
}

TEST(DmpPatch, ApplyExactAsTheMergeDoes) {
  const dmp::Settings s = exact();
  // A failed patch leaves the text for the later ones where they expect it.
  dmp::Patches p = dmp::patch_make(s, T("abcdefghijklmnopqrstuvwxyz--------------------1234567890"),
                                   T("abcXXXXXXXXXXdefghijklmnopqrstuvwxyz--------------------1234567YYYYYYYYYY890"));
  dmp::ApplyResult r = dmp::patch_apply(s, p, T("ABCDEFGHIJKLMNOPQRSTUVWXYZ--------------------1234567890"));
  EXPECT_EQ(S(r.text), "ABCDEFGHIJKLMNOPQRSTUVWXYZ--------------------1234567YYYYYYYYYY890");
  EXPECT_EQ(bits(r.applied), "01");

  struct Case {
    const char* name;
    std::string modified, expected, results;
  };
  std::string old, updated;
  for (int i = 1; i <= 20; ++i) {
    old += "key" + std::to_string(i) + "=value" + std::to_string(i) + "\n";
    updated += "key" + std::to_string(i) + "=" + (i == 15 ? "changed" : "value" + std::to_string(i)) + "\n";
  }
  const auto replace = [](std::string t, const std::string& from, const std::string& to) {
    return t.replace(t.find(from), from.size(), to);
  };
  // The patch comes from the text and a diff, the form the merge uses.
  p = dmp::patch_make(s, T(old), dmp::diff_main(s, T(old), T(updated)));
  for (const Case& c : std::vector<Case>{
           {"user changed nothing", old, updated, "1"},
           {"same-length change far away", replace(old, "value2\n", "VALUE2\n"),
            replace(updated, "value2\n", "VALUE2\n"), "1"},
           {"change after the hunk", replace(old, "value19\n", "value19 and more\n"),
            replace(updated, "value19\n", "value19 and more\n"), "1"},
           // Exact matching does not follow text that moved: a conflict.
           {"longer line before the hunk", replace(old, "value2\n", "value2 and more\n"),
            replace(old, "value2\n", "value2 and more\n"), "0"},
           {"the same line changed", replace(old, "value15\n", "mine\n"), replace(old, "value15\n", "mine\n"), "0"},
           {"context changed", replace(old, "key15=", "kez15="), replace(old, "key15=", "kez15="), "0"},
       }) {
    r = dmp::patch_apply(s, p, T(c.modified));
    EXPECT_EQ(S(r.text), c.expected) << c.name;
    EXPECT_EQ(bits(r.applied), c.results) << c.name;
  }
}

TEST(DmpPatch, ApplyRefusesSettingsItCannotWorkWith) {
  const dmp::Patches p = dmp::patch_make({}, T("abc"), T("abd"));
  // Each of these four pairs of MatchMaxBits and PatchMargin makes patch_apply throw
  // std::invalid_argument.
  for (const auto& [maxBits, margin] : std::vector<std::pair<int, int>>{{0, 4}, {65, 4}, {32, 16}, {32, 0}}) {
    dmp::Settings s;
    s.MatchMaxBits = maxBits;
    s.PatchMargin = margin;
    EXPECT_THROW(dmp::patch_apply(s, p, T("abc")), std::invalid_argument) << maxBits << " " << margin;
  }
}

// The 0xe9, 0xfc and 0xff bytes make EncodingFor choose byte symbols. The user's edit to "caf"
// must survive next to the patched line.
TEST(DmpTextPatch, BytesStayWhereThePatchDoesNotReach) {
  const dmp::Settings s = exact();
  // Latin-1 text: not UTF-8, so every byte is a symbol and passes through unchanged.
  std::string old = "# caf\xe9 \xff\xfe\n", updated, modified;
  for (int i = 0; i < 10; ++i) old += "name" + std::to_string(i) + "=M\xfcller\n";
  updated = old;
  // "name7=M" plus its 0xfc byte and "ller" is 12 bytes, and the whole run is replaced.
  updated.replace(updated.find("name7=M\xfcller"), 12, "name7=Meier\xe9");
  modified = old;
  modified.replace(modified.find("caf\xe9"), 4, "CAF\xc9");
  const dmp::Encoding enc = dmp::EncodingFor({old, updated, modified});
  ASSERT_EQ(enc, dmp::Encoding::Bytes);
  const std::string patch = dmp::MakeTextPatch(s, old, updated, enc);
  // "ll" alone is not unique: the context grows.
  EXPECT_EQ(patch, "@@ -101,21 +101,21 @@\n %0Aname7=M\n-%FCll\n+ei\n er\n+%E9\n %0Aname8=M\n");
  const dmp::TextPatchResult r = dmp::ApplyTextPatch(s, patch, modified, enc);
  std::string expected = updated;
  expected.replace(expected.find("caf\xe9"), 4, "CAF\xc9");
  EXPECT_EQ(r.text, expected);
  EXPECT_EQ(r.applied, std::vector<bool>{true});
}

// Positions count UTF-8 symbols. "<name>Gr", the two accented letters and "e</name>" make 18
// symbols, so the newline that starts the context is at position 19. The hunk covers "\n<v>" (4),
// one multibyte symbol (1) and "</v>" (4), which is 9.
TEST(DmpTextPatch, Utf8) {
  const dmp::Settings s = exact();
  const std::string old = "<name>Gr\xc3\xbc\xc3\x9f" "e</name>\n<v>\xf0\x9f\x98\x80</v>\n";
  const std::string updated = "<name>Gr\xc3\xbc\xc3\x9f" "e</name>\n<v>\xf0\x9f\x98\x81</v>\n";
  const std::string patch = dmp::MakeTextPatch(s, old, updated, dmp::Encoding::Utf8);
  EXPECT_EQ(patch, "@@ -19,9 +19,9 @@\n %0A%3Cv%3E\n-%F0%9F%98%80\n+%F0%9F%98%81\n %3C/v%3E\n");
  EXPECT_EQ(dmp::ApplyTextPatch(s, patch, old, dmp::Encoding::Utf8).text, updated);
  // Identical texts give an empty patch. Applying an empty patch returns the text unchanged with
  // no hunk outcomes.
  EXPECT_EQ(dmp::MakeTextPatch(s, old, old, dmp::Encoding::Utf8), "");
  const dmp::TextPatchResult same = dmp::ApplyTextPatch(s, "", old, dmp::Encoding::Utf8);
  EXPECT_EQ(same.text, old);
  EXPECT_TRUE(same.applied.empty());
  EXPECT_THROW(dmp::ApplyTextPatch(s, "garbage", old, dmp::Encoding::Utf8), dmp::PatchTextError);
}

// The huge start is clamped rather than used as an index. Under exact settings the hunk applies
// only when the whole text is its source text.
TEST(DmpPatch, ApplyHunksPlacedOutsideTheText) {
  // Positions from a damaged or foreign patch text: clamped, never read out of bounds.
  struct Case {
    const char* patch;
    bool exactSettings;
    const char *text, *expected, *results;
  };
  for (const Case& c : std::vector<Case>{
           {"@@ -999999999999,3 +999999999999,3 @@\n-abc\n+xyz\n", false, "abcdef", "xyz", "1"},
           {"@@ -999999999999,3 +999999999999,3 @@\n-abc\n+xyz\n", true, "abcdef", "abcdef", "0"},
           // The whole padded text is the hunk's source text: found wherever the hunk claims to be.
           {"@@ -999999999999,3 +999999999999,3 @@\n-abc\n+xyz\n", true, "abc", "xyz", "1"},
           {"@@ -0,5 +0,5 @@\n-abc\n+xyz\n", true, "abcdef", "abcdef", "0"},  // start before the text
       }) {
    const dmp::Patches p = dmp::patch_fromText(c.patch);
    const dmp::ApplyResult r = dmp::patch_apply(c.exactSettings ? exact() : dmp::Settings{}, p, T(c.text));
    EXPECT_EQ(S(r.text), c.expected) << c.patch << c.text;
    EXPECT_EQ(bits(r.applied), c.results) << c.patch << c.text;
  }
  // A start of 0 with a non-zero length parses to -1, because the header is one-based.
  EXPECT_EQ(dmp::patch_fromText("@@ -0,5 +0,5 @@\n-abc\n")[0].start1, -1);
  // Text that is not valid UTF-8 under Utf8 throws std::invalid_argument even when the patch is
  // empty.
  EXPECT_THROW(dmp::ApplyTextPatch({}, "", "\xff", dmp::Encoding::Utf8), std::invalid_argument);
}
