/*
 * Tests the dmp text conversions. UTF-8 validation must agree with decoding: valid strings
 * round-trip through FromUtf8 and ToUtf8, and invalid ones make FromUtf8 throw
 * std::invalid_argument. FromBytes and ToBytes round-trip any string. EncodingFor then picks one
 * encoding for a whole set of texts, and Decode and Encode apply that encoding.
 */
#include <gtest/gtest.h>

#include "dmp_test_util.h"

TEST(DmpText, Utf8Validation) {
  struct Case {
    std::string bytes;
    bool valid;
  };
  for (const Case& c : std::vector<Case>{
           {"", true},
           {"plain ascii\r\n", true},
           {"gr\xc3\xbc\xc3\x9f" "e", true},
           {"\xe2\x82\xac", true},          // euro sign
           {"\xf0\x9f\x98\x80", true},      // astral plane
           {"\xf4\x8f\xbf\xbf", true},      // U+10FFFF
           {"\xef\xbb\xbfx", true},         // byte order mark is a character
           {"\xe9t\xe9", false},            // Latin-1
           {"\xc3", false},                 // cut short
           {"\xc0\xaf", false},             // overlong
           {"\xe0\x80\xaf", false},         // overlong
           {"\xed\xa0\x80", false},         // surrogate
           {"\xf4\x90\x80\x80", false},     // above U+10FFFF
           {"\x80", false},                 // continuation alone
           {"\xe2\x82x", false},            // broken sequence
           {std::string("a\0b", 3), true},  // NUL is a character
       }) {
    EXPECT_EQ(dmp::IsValidUtf8(c.bytes), c.valid) << c.bytes;
    if (c.valid) {
      EXPECT_EQ(dmp::ToUtf8(dmp::FromUtf8(c.bytes)), c.bytes);
    } else {
      EXPECT_THROW(dmp::FromUtf8(c.bytes), std::invalid_argument) << c.bytes;
    }
    // Byte decoding gives one code point per byte, so it round-trips invalid UTF-8 as well.
    EXPECT_EQ(dmp::ToBytes(dmp::FromBytes(c.bytes)), c.bytes);
  }
  EXPECT_EQ(dmp::FromUtf8("a\xf0\x9f\x98\x80" "b"), (dmp::Text{U'a', U'\U0001F600', U'b'}));
  EXPECT_EQ(dmp::FromBytes("\xe9"), dmp::Text(1, U'\xe9'));
  // A lone surrogate such as 0xD800 has no UTF-8 form, so encoding it throws.
  EXPECT_THROW(dmp::ToUtf8(dmp::Text(1, char32_t{0xD800})), std::invalid_argument);
  // ToBytes accepts only code points up to 0xFF, so 0x100 throws.
  EXPECT_THROW(dmp::ToBytes(dmp::Text(1, char32_t{0x100})), std::invalid_argument);
}

TEST(DmpText, EncodingOfAMerge) {
  EXPECT_EQ(dmp::EncodingFor({"a", "gr\xc3\xbc\xc3\x9f" "e", ""}), dmp::Encoding::Utf8);
  // One text that is not UTF-8 makes all of them byte texts.
  EXPECT_EQ(dmp::EncodingFor({"a", "\xe9t\xe9", "b"}), dmp::Encoding::Bytes);
  // The same two bytes are one code point, U+00E9, when read as UTF-8, but two code points when
  // read as bytes; encoding the byte form restores them unchanged.
  EXPECT_EQ(dmp::Decode("\xc3\xa9", dmp::Encoding::Utf8).size(), 1u);
  EXPECT_EQ(dmp::Decode("\xc3\xa9", dmp::Encoding::Bytes).size(), 2u);
  EXPECT_EQ(dmp::Encode(dmp::Decode("\xc3\xa9", dmp::Encoding::Bytes), dmp::Encoding::Bytes), "\xc3\xa9");
}
