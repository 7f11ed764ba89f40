/*
 * Tests the copy and move helpers on temporary trees. CopyDirectory must refuse an existing
 * destination, a source that is not a directory or an absent source, without touching anything.
 * Otherwise it must reproduce a tree with its permission bits and empty directories, and recreate
 * symbolic links from their target text. CopyFile and MoveFile must replace a link at the
 * destination rather than write through it, so the link's target keeps its content. Errors come
 * back as strings naming the failing call, and nullopt means success.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "files_fixture.h"
#include "utils/copy.h"

using fixture::TempDir;

TEST(Copy, RefusesWhatItMustNotCopy) {
  TempDir dir;
  fixture::writeText(dir / "src/a.txt", "a");
  fixture::writeText(dir / "file.txt", "f");
  std::filesystem::create_directories(dir / "dst");
  struct Case {
    std::string source, destination, error;
  };
  // An existing destination is refused even when it is empty, and an absent source fails on its
  // stat call.
  for (const auto& c : std::vector<Case>{{dir / "src", dir / "dst", "destination already exists"},
                                         {dir / "file.txt", dir / "new", "source is not a directory"},
                                         {dir / "missing", dir / "new",
                                          "stat " + (dir / "missing") + ": No such file or directory"}}) {
    EXPECT_EQ(utils::CopyDirectory(c.source, c.destination), c.error) << c.source;
  }
  // No refusal may leave anything behind: dst stays empty and new is never created.
  EXPECT_TRUE(std::filesystem::is_empty(dir / "dst"));
  EXPECT_FALSE(fixture::exists(dir / "new"));
}

TEST(Copy, TreeWithModesAndLinks) {
  TempDir dir;
  ::umask(022);
  fixture::writeText(dir / "outside/secret.txt", "outside");
  fixture::writeText(dir / "src/bin/run.sh", "#!/bin/sh\n", 0755);
  fixture::writeText(dir / "src/conf/app.yaml", "k: v\n", 0600);
  fixture::writeText(dir / "src/ro/r.txt", "r", 0444);
  std::filesystem::create_directories(dir / "src/empty");
  ::chmod((dir / "src/ro").c_str(), 0555);
  ::symlink((dir / "outside").c_str(), (dir / "src/out").c_str());
  ::symlink("bin/run.sh", (dir / "src/rel").c_str());

  // Trailing and doubled slashes are accepted, and the parents copy and of are created along the
  // way.
  ASSERT_EQ(utils::CopyDirectory(dir / "src/", dir / "copy/of//src"), std::nullopt);
  EXPECT_EQ(fixture::readText(dir / "copy/of/src/bin/run.sh"), "#!/bin/sh\n");
  EXPECT_EQ(fixture::permOf(dir / "copy/of/src/bin/run.sh"), 0755u);
  EXPECT_EQ(fixture::permOf(dir / "copy/of/src/conf/app.yaml"), 0600u);
  // The read-only 0555 directory keeps its mode and still receives r.txt.
  EXPECT_EQ(fixture::permOf(dir / "copy/of/src/ro"), 0555u);
  EXPECT_EQ(fixture::readText(dir / "copy/of/src/ro/r.txt"), "r");
  EXPECT_TRUE(std::filesystem::is_directory(dir / "copy/of/src/empty"));
  // Links are recreated with their target text, and what they point at is not copied.
  EXPECT_TRUE(std::filesystem::is_symlink(dir / "copy/of/src/out"));
  // An absolute link target is kept as it stands, so the copy still points at the original outside
  // directory.
  EXPECT_EQ(std::filesystem::read_symlink(dir / "copy/of/src/out"), dir / "outside");
  EXPECT_EQ(std::filesystem::read_symlink(dir / "copy/of/src/rel"), "bin/run.sh");
  size_t copied = 0;
  // The iterator does not follow directory links, so out counts once and nothing under outside is
  // counted.
  for (auto it = std::filesystem::recursive_directory_iterator(dir / "copy"); it != decltype(it)(); ++it) ++copied;
  EXPECT_EQ(copied, 11u);  // of, src, bin, run.sh, conf, app.yaml, empty, out, rel, ro, r.txt
}

TEST(Copy, FileReplacesALinkAtTheDestination) {
  TempDir dir;
  fixture::writeText(dir / "new.bin", "new", 0640);
  fixture::writeText(dir / "outside.bin", "old");
  ::symlink((dir / "outside.bin").c_str(), (dir / "dest.bin").c_str());
  // The link at dest.bin is replaced by a regular file that carries the source's 0640 mode.
  ASSERT_EQ(utils::CopyFile(dir / "new.bin", dir / "dest.bin"), std::nullopt);
  EXPECT_EQ(fixture::readText(dir / "dest.bin"), "new");
  EXPECT_EQ(fixture::permOf(dir / "dest.bin"), 0640u);
  EXPECT_EQ(fixture::readText(dir / "outside.bin"), "old");
  // An absent source fails on open, and the error names the path with the system's error text.
  EXPECT_EQ(utils::CopyFile(dir / "none", dir / "x"), "open " + (dir / "none") + ": No such file or directory");
}

// A move renames a regular file over whatever file or link is at the
// destination; anything else fails as its copy would, and stays.
TEST(Copy, MoveFile) {
  TempDir dir;
  fixture::writeText(dir / "a.txt", "a", 0750);
  fixture::writeText(dir / "outside.txt", "outside");
  ::symlink((dir / "outside.txt").c_str(), (dir / "link").c_str());
  // The move succeeds over a link, and the moved file takes the link's place.
  ASSERT_EQ(utils::MoveFile(dir / "a.txt", dir / "link"), std::nullopt);
  EXPECT_FALSE(fixture::exists(dir / "a.txt"));
  EXPECT_EQ(fixture::readText(dir / "link"), "a");
  EXPECT_EQ(fixture::readText(dir / "outside.txt"), "outside");
  struct stat st;
  // lstat looks at the entry itself rather than a link target, proving that a regular file with
  // the source's 0750 mode now sits there.
  ASSERT_EQ(::lstat((dir / "link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0750u);

  std::filesystem::create_directories(dir / "folder/inside");
  // Only regular files move; a directory source fails and stays in place with its contents.
  EXPECT_TRUE(utils::MoveFile(dir / "folder", dir / "moved").has_value());
  EXPECT_TRUE(fixture::exists(dir / "folder/inside"));
  EXPECT_TRUE(utils::MoveFile(dir / "missing", dir / "moved").has_value());
}
