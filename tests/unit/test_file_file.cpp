/*
 * Tests file::ReadFile, which returns a file's first line with surrounding spaces, tabs and line
 * ends trimmed. When no line can be read, it ends the run with an "is empty" message. Also tests
 * file::CreateInPlaceHomeDir, which makes the tool home with its products, backup and updates
 * subdirectories and still succeeds when called a second time.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "file/file.h"
#include "files_fixture.h"
#include "utils/messages.h"

TEST(FirstLine, Reads) {
  fixture::TempDir dir;
  struct Case {
    std::string content, line;
  };
  // An empty first line yields an empty string rather than an error, unlike an empty file.
  for (const auto& c : std::vector<Case>{{"orvexmx-3.2.0\n", "orvexmx-3.2.0"},
                                         {"  orvexmx-3.2.0 \t\r\nsecond\n", "orvexmx-3.2.0"},
                                         {"no line feed", "no line feed"},
                                         {"cr only at end\r", "cr only at end"},
                                         {"\nsecond", ""},
                                         {"   \n", ""}}) {
    fixture::writeText(dir / "product.txt", c.content);
    EXPECT_EQ(file::ReadFile(dir / "product.txt"), c.line) << c.content;
  }
}

TEST(FirstLine, NoLineEndsTheRun) {
  fixture::TempDir dir;
  fixture::writeText(dir / "empty.txt", "");
  // A 70 KiB line counts as no line at all and gives the same message as an empty or missing file.
  fixture::writeText(dir / "long.txt", std::string(70 * 1024, 'x') + "\n");
  for (const auto& path : {dir / "empty.txt", dir / "missing.txt", dir / "long.txt"}) {
    testing::internal::CaptureStderr();
    EXPECT_THROW(file::ReadFile(path), utils::Exit);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "orvex-update: file " + path + " is empty\n");
  }
}

TEST(ToolHome, CreatedWithItsSubdirectories) {
  fixture::TempDir dir;
  ::umask(022);
  const std::string home = dir / "user/.orvex-updates";
  file::CreateInPlaceHomeDir(home);
  file::CreateInPlaceHomeDir(home);  // again: nothing to do
  for (const auto& sub : {"", "/products", "/backup", "/updates"}) {
    EXPECT_TRUE(std::filesystem::is_directory(home + sub)) << sub;
    EXPECT_EQ(fixture::permOf(home + sub), 0755u) << sub;
  }
}
