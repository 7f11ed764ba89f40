/*
 * Tests the file helpers that end the run on failure instead of returning an error. exitMessage
 * catches the utils::Exit they throw and returns the captured standard error. Each failure is then
 * checked by its exact message: a fixed prefix, what was attempted, and the failing system call
 * with its error text. The tests cover existence and emptiness checks, directory creation, reading
 * and writing with a mode, and deletion that removes links rather than following them.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "files_fixture.h"
#include "utils/fileops.h"
#include "utils/messages.h"

using fixture::TempDir;

namespace {

// Runs f, expecting it to end the run with status 1, and returns what it wrote to standard error.
template <class F>
std::string exitMessage(F f) {
  // Capture starts before f runs so that the message it prints is collected. If f does not throw,
  // status stays -1 and the expectation below fails.
  testing::internal::CaptureStderr();
  int status = -1;
  try {
    f();
  } catch (const utils::Exit& e) {
    status = e.status;
  }
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1) << err;
  return err;
}

}  // namespace

TEST(FileOps, ExistenceAndEmptiness) {
  TempDir dir;
  fixture::writeText(dir / "full/f.txt", "x");
  std::filesystem::create_directories(dir / "empty");
  EXPECT_TRUE(utils::IsFileExist(dir / "full/f.txt"));
  EXPECT_TRUE(utils::IsFileExist(dir / "full"));
  EXPECT_FALSE(utils::IsFileExist(dir / "missing"));
  // A path below a regular file counts as absent rather than ending the run.
  EXPECT_FALSE(utils::IsFileExist(dir / "full/f.txt/below"));
  EXPECT_TRUE(utils::IsDirEmpty(dir / "empty"));
  EXPECT_FALSE(utils::IsDirEmpty(dir / "full"));
  // Unlike IsFileExist, IsDirEmpty ends the run when the folder cannot be opened.
  EXPECT_EQ(exitMessage([&] { utils::IsDirEmpty(dir / "missing"); }),
            "orvex-update: unable to read folder reason: open " + (dir / "missing") + ": No such file or directory\n");
}

TEST(FileOps, CreateReadWrite) {
  TempDir dir;
  ::umask(022);
  // Creates every absent parent as well, and with umask 022 each one gets 0755.
  utils::CreateDirIfNotExists(dir / "a/b/c");
  EXPECT_EQ(fixture::permOf(dir / "a/b"), 0755u);
  utils::CreateDirIfNotExists(dir / "a/b/c");  // already there: nothing happens

  // The mode argument sets the permission bits, here 0600.
  utils::WriteFile(dir / "a/f.yaml", "k: v\n", 0600);
  EXPECT_EQ(utils::ReadFile(dir / "a/f.yaml"), "k: v\n");
  EXPECT_EQ(fixture::permOf(dir / "a/f.yaml"), 0600u);
  // Writing empty text truncates the file.
  utils::WriteFile(dir / "a/f.yaml", "", 0644);
  EXPECT_EQ(utils::ReadFile(dir / "a/f.yaml"), "");

  EXPECT_EQ(exitMessage([&] { utils::ReadFile(dir / "nope"); }),
            "orvex-update: unable to read file '" + (dir / "nope") + "' reason: open " + (dir / "nope") +
                ": No such file or directory\n");
  // The reason names the component that failed, a/f.yaml, which is a regular file.
  EXPECT_EQ(exitMessage([&] { utils::CreateDirIfNotExists(dir / "a/f.yaml/x"); }),
            "orvex-update: unable to create directory '" + (dir / "a/f.yaml/x") + "' reason: mkdir " +
                (dir / "a/f.yaml") + ": Not a directory\n");
  EXPECT_EQ(exitMessage([&] { utils::WriteFile(dir / "no/such/dir", "x", 0644); }),
            "orvex-update: unable to write to file '" + (dir / "no/such/dir") + "' reason: open " +
                (dir / "no/such/dir") + ": No such file or directory\n");
}

TEST(FileOps, WritingReplacesALinkInsteadOfFollowingIt) {
  TempDir dir;
  fixture::writeText(dir / "outside.txt", "keep");
  ::symlink((dir / "outside.txt").c_str(), (dir / "link.txt").c_str());
  // The link is replaced by a regular file, so its target keeps its text.
  utils::WriteFile(dir / "link.txt", "new", 0644);
  EXPECT_EQ(fixture::readText(dir / "outside.txt"), "keep");
  EXPECT_EQ(fixture::readText(dir / "link.txt"), "new");
  EXPECT_FALSE(std::filesystem::is_symlink(dir / "link.txt"));
}

TEST(FileOps, DeletingLeavesLinkTargetsAlone) {
  TempDir dir;
  fixture::writeText(dir / "outside/keep.txt", "keep");
  fixture::writeText(dir / "tree/a/b.txt", "b");
  ::symlink((dir / "outside").c_str(), (dir / "tree/a/out").c_str());
  ::symlink((dir / "outside/keep.txt").c_str(), (dir / "tree/f").c_str());

  // Verbose mode is global state, so it is switched off again before the checks to keep later
  // tests quiet.
  utils::EnableVerboseMode();
  testing::internal::CaptureStderr();
  utils::DeleteDirectories(dir / "tree");
  // On the second call the tree is gone: the same line is logged and the run does not end.
  utils::DeleteDirectories(dir / "tree");  // missing now: only logged
  std::string log = testing::internal::GetCapturedStderr();
  utils::DisableVerboseMode();
  EXPECT_EQ(log, "Deleting from dir :" + (dir / "tree") + "\nDeleting from dir :" + (dir / "tree") + "\n");
  EXPECT_FALSE(fixture::exists(dir / "tree"));
  EXPECT_EQ(fixture::readText(dir / "outside/keep.txt"), "keep");

  // A link given as the path itself: the link goes, its target stays.
  ::symlink((dir / "outside").c_str(), (dir / "ln").c_str());
  // A link given as the path is removed itself.
  utils::DeleteDirectories(dir / "ln");
  EXPECT_FALSE(fixture::exists(dir / "ln"));
  EXPECT_TRUE(fixture::exists(dir / "outside/keep.txt"));
}

TEST(FileOps, DeleteFileIfExists) {
  TempDir dir;
  fixture::writeText(dir / "f", "x");
  fixture::writeText(dir / "full/x", "x");
  utils::DeleteFileIfExists(dir / "f");
  // An absent file is ignored.
  utils::DeleteFileIfExists(dir / "missing");
  EXPECT_FALSE(fixture::exists(dir / "f"));
  // A non-empty directory makes remove fail, which ends the run.
  EXPECT_EQ(exitMessage([&] { utils::DeleteFileIfExists(dir / "full"); }),
            "orvex-update: unable to delete file.  reason: remove " + (dir / "full") + ": Directory not empty\n");
}
