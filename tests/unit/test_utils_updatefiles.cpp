/*
 * Checks the helpers for update archive names: building a name from an update number and platform
 * version, reading the number back out of a name, and telling cache entries apart from other
 * files. Refused input shows up either as a utils::Exit with a message on standard error or as a
 * returned error text.
 */
#include <gtest/gtest.h>

#include <string>

#include "utils/updatefiles.h"

TEST(UpdateFiles, ArchiveNameOfAnUpdate) {
  EXPECT_EQ(utils::GetUpdateFileName("1234", "4.4.0"), "ORVEX-TALVEK-UPDATE-4.4.0-1234.zip");
  testing::internal::CaptureStderr();
  // The number goes into the name unchecked, so "../12" produces a name with a path separator; it
  // is refused with Exit, and the message quotes the whole built name, not just the number.
  EXPECT_THROW(utils::GetUpdateFileName("../12", "4.4.0"), utils::Exit);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "orvex-update: illegal name 'ORVEX-TALVEK-UPDATE-4.4.0-../12.zip' received from Orvex Update\n");
}

TEST(UpdateFiles, UpdateNumberFromTheFileName) {
  struct Case {
    std::string name;
    std::string number;  // empty: the name is refused
  };
  // Only exactly four digits after "4.4.0-" are accepted; the number stays text, so "0001" keeps
  // its leading zeros. Five or three digits, a letter, a sign, another platform version, an extra
  // segment, ".ZIP", a missing number and a lower-case prefix are all refused.
  const Case cases[] = {
      {"ORVEX-TALVEK-UPDATE-4.4.0-1234.zip", "1234"},
      {"ORVEX-TALVEK-UPDATE-4.4.0-0001.zip", "0001"},
      {"ORVEX-TALVEK-UPDATE-4.4.0-12345.zip", ""},
      {"ORVEX-TALVEK-UPDATE-4.4.0-123.zip", ""},
      {"ORVEX-TALVEK-UPDATE-4.4.0-12a4.zip", ""},
      {"ORVEX-TALVEK-UPDATE-4.4.0-+123.zip", ""},
      {"ORVEX-TALVEK-UPDATE-4.4.1-1234.zip", ""},
      {"ORVEX-TALVEK-UPDATE-4.4.0-x-1234.zip", ""},
      {"ORVEX-TALVEK-UPDATE-4.4.0-1234.ZIP", ""},
      {"ORVEX-TALVEK-UPDATE-4.4.0.zip", ""},
      {"orvex-talvek-update-4.4.0-1234.zip", ""},
  };
  for (const Case& c : cases) {
    // The sentinel shows that a refused name leaves the output argument untouched.
    std::string number = "unchanged";
    utils::Error err = utils::GetUpdateNoFromFile(c.name, "4.4.0", number);
    if (c.number.empty()) {
      ASSERT_TRUE(err.has_value()) << c.name;
      EXPECT_EQ(*err, "invalid update file name '" + c.name + "'");
      EXPECT_EQ(number, "unchanged");
    } else {
      EXPECT_FALSE(err.has_value()) << c.name;
      EXPECT_EQ(number, c.number);
    }
  }
}

TEST(UpdateFiles, CacheEntriesRecognisedByPrefixAndEnding) {
  EXPECT_TRUE(utils::IsValidUpdateFile("ORVEX-TALVEK-UPDATE-4.4.0-1234.zip"));
  // Only the prefix and the ".zip" ending are checked, so an empty middle passes, while a trailing
  // ".part" or a leading "X-" fails.
  EXPECT_TRUE(utils::IsValidUpdateFile("ORVEX-TALVEK-UPDATE-.zip"));
  EXPECT_FALSE(utils::IsValidUpdateFile("ORVEX-TALVEK-UPDATE-4.4.0-1234.zip.part"));
  EXPECT_FALSE(utils::IsValidUpdateFile("notes.txt"));
  EXPECT_FALSE(utils::IsValidUpdateFile("X-ORVEX-TALVEK-UPDATE-4.4.0-1234.zip"));
}
