/*
 * Checks file::DirSize and file::GetAvailableSpace. DirSize adds up regular files and the links
 * themselves, never what a link reaches. A failing system call in either function prints one
 * orvex-update line to stderr, naming the path and the system error text, and then throws
 * utils::Exit.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "file/disk.h"
#include "files_fixture.h"
#include "utils/messages.h"

TEST(Disk, DirSizeCountsFilesAndLinksNotWhatLinksReach) {
  fixture::TempDir dir;
  fixture::writeText(dir / "tree/ten", std::string(10, 'x'));
  fixture::writeText(dir / "tree/sub/twenty", std::string(20, 'y'));
  std::filesystem::create_directories(dir / "tree/empty");
  // Directories add nothing themselves: 10 + 20 = 30.
  EXPECT_EQ(file::DirSize(dir / "tree"), 30);
  fixture::writeText(dir / "big/blob", std::string(5000, 'z'));
  ::symlink((dir / "big").c_str(), (dir / "tree/link").c_str());
  // A link counts as its own lstat size, which is the length of the target path it stores, so the
  // 5000 bytes under big are not added.
  EXPECT_EQ(file::DirSize(dir / "tree"), 30 + int64_t((dir / "big").size()));
}

TEST(Disk, FailuresEndTheRun) {
  struct Case {
    std::function<void()> call;
    std::string message;
  };
  for (const auto& c : std::vector<Case>{
           {[] { file::DirSize("/nonexistent/dir"); },
            "orvex-update: unable to get size of directory /nonexistent/dir reason: lstat /nonexistent/dir: No such "
            "file or directory\n"},
           {[] { file::GetAvailableSpace("/nonexistent/dir"); },
            "orvex-update: unable to calculate free space for '/nonexistent/dir' reason: statvfs /nonexistent/dir: "
            "No such file or directory\n"}}) {
    testing::internal::CaptureStderr();
    EXPECT_THROW(c.call(), utils::Exit);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.message);
  }
  EXPECT_GT(file::GetAvailableSpace("/tmp"), 0);
}
