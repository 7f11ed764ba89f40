/*
 * Checks the printf-style formatter, byte sizes in units of 1024, and lexical path cleaning and
 * joining.
 */
#include <gtest/gtest.h>

#include "utils/format.h"
#include "utils/messages.h"
#include "utils/paths.h"

TEST(Format, Verbs) {
  EXPECT_EQ(utils::Format("a %v b %s c %d", "x", std::string("y"), 42), "a x b y c 42");
  // 255 prints as ff, 1.25f rounds to 1.2 at one decimal, and %% yields a single percent sign.
  EXPECT_EQ(utils::Format("%x|%.1f|100%%", 255, 1.25f), "ff|1.2|100%");
}

TEST(ReadableBytes, Table) {
  struct Case { long long in; const char* out; };
  // Units step by 1024: 1023 stays in bytes, 1536 / 1024 gives 1.5KB, and 3221225472 / 1024³ gives
  // 3.0GB.
  for (auto c : std::vector<Case>{{0, "0"}, {500, "500.0B"}, {1023, "1023.0B"}, {1024, "1.0KB"}, {1536, "1.5KB"},
                                  {524288000, "500.0MB"}, {3221225472LL, "3.0GB"}, {1184890880LL, "1.1GB"}, {-5, "-5.0"}})
    EXPECT_EQ(utils::ConvertBytesToReadableFormat(c.in), c.out) << c.in;
}

TEST(Paths, CleanAndJoin) {
  struct Case { const char* in; const char* out; };
  // Cleaning is lexical: ".." above the root stays at the root, while a leading ".." on a relative
  // path is kept.
  for (auto c : std::vector<Case>{{"", "."}, {"a//b/./c/../d/", "a/b/d"}, {"/..", "/"}, {"../a", "../a"}, {"/a/b/../../..", "/"}})
    EXPECT_EQ(utils::CleanPath(c.in), c.out) << c.in;
  EXPECT_EQ(utils::JoinPath("/r", "a", "/b", "", "c/"), "/r/a/b/c");
  EXPECT_EQ(utils::JoinPath("/r/", "x/../y"), "/r/y");
  // TryJoinPath gives no value when the cleaned result leaves the root. For example, a/../../r2
  // ends at /r2, which is outside /r despite the shared prefix.
  EXPECT_FALSE(utils::TryJoinPath("/r", {"../etc"}).has_value());
  EXPECT_FALSE(utils::TryJoinPath("/r", {"a/../../r2"}).has_value());
  // A leading slash on a later part does not restart the path, so /etc/passwd stays under /r.
  EXPECT_TRUE(utils::TryJoinPath("/r", {"/etc/passwd"}).has_value());
  EXPECT_THROW(utils::JoinPath("/r", "../x"), utils::Exit);
}
