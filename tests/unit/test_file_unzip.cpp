/*
 * Runs each archive test against both unpackers, file::Unzip and utils::UnzipFile. Each takes an
 * archive path and a target directory and returns std::nullopt on success or an error string.
 * Every case builds its archive with fixture::makeZip in a fresh TempDir. The tests check that
 * entries escaping the target are refused and stop the unpacking, and that corrupt or missing
 * archives give an error. They also check which modes files and directories get, and that
 * ExtractIfDirDoesntExist writes only into a directory that does not yet exist.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <functional>

#include "file/unzip.h"
#include "files_fixture.h"
#include "utils/archive.h"

using fixture::TempDir;
using fixture::ZipEntry;

namespace {

struct Unpacker {
  const char* name;
  std::function<utils::Error(const std::string&, const std::string&)> unzip;
};

// Order matters: the modes test takes index 0 for file::Unzip and index 1 for utils::UnzipFile.
const std::vector<Unpacker> unpackers = {{"file::Unzip", file::Unzip}, {"utils::UnzipFile", utils::UnzipFile}};

}  // namespace

// Entries that would land outside the target, by name or through a link, are
// refused with the output path, and nothing is written for them or after them.
TEST(Unzip, RefusesEntriesOutsideTheTarget) {
  struct Case {
    std::string entry;
    std::string shownPath;   // relative to the test directory
    std::string existingLink;  // a link "out/<name>" -> "<dir>/outside" made before unpacking
  };
  const std::vector<Case> cases = {
      {"../evil.txt", "evil.txt", ""},
      {"a/../../evil.txt", "evil.txt", ""},
      {"/abs.txt", "out/abs.txt", ""},
      {"link/x.txt", "out/link/x.txt", "link"},
      {"link/deeper/x.txt", "out/link/deeper/x.txt", "link"},
      {"f.txt", "out/f.txt", "f.txt"},
  };
  for (const auto& u : unpackers) {
    for (const auto& c : cases) {
      TempDir dir;
      fixture::writeText(dir / "outside/f.txt", "keep");
      if (!c.existingLink.empty()) {
        std::filesystem::create_directories(dir / "out");
        // For the f.txt case the link points at an existing file, so writing through it would
        // replace keep; the other links point at the outside directory.
        const std::string target = c.existingLink == "f.txt" ? dir / "outside/f.txt" : dir / "outside";
        ::symlink(target.c_str(), (dir / ("out/" + c.existingLink)).c_str());
      }
      // The bad entry sits between two good ones. ok.txt must be written and later.txt must not,
      // which shows that unpacking stops at the first refused entry.
      fixture::makeZip(dir / "a.zip", {{"ok.txt", "ok", 0644}, {c.entry, "bad", 0644}, {"later.txt", "later", 0644}});
      // The message names the resolved output path: out/a/../../evil.txt resolves to
      // <dir>/evil.txt, while /abs.txt is joined under out.
      EXPECT_EQ(u.unzip(dir / "a.zip", dir / "out"), (dir / c.shownPath) + ": illegal file path") << u.name << " " << c.entry;
      EXPECT_EQ(fixture::readText(dir / "out/ok.txt"), "ok") << u.name << " " << c.entry;
      EXPECT_FALSE(fixture::exists(dir / "out/later.txt")) << u.name << " " << c.entry;
      EXPECT_FALSE(fixture::exists(dir / "evil.txt"));
      EXPECT_FALSE(fixture::exists(dir / "out/abs.txt"));
      EXPECT_EQ(fixture::readText(dir / "outside/f.txt"), "keep") << u.name << " " << c.entry;
      // The outside directory still holds only f.txt, so nothing was created through a link.
      EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir / "outside"), {}), 1) << u.name << " " << c.entry;
    }
  }
}

TEST(Unzip, CorruptArchivesReturnAnError) {
  TempDir dir;
  fixture::makeZip(dir / "good.zip", {{"big.txt", std::string(100000, 'q') + "tail", 0644}});
  const std::string good = fixture::readText(dir / "good.zip");
  std::string flipped = good;
  flipped[40] = char(flipped[40] ^ 0x55);  // inside the compressed data
  fixture::writeText(dir / "garbage.zip", "this is not an archive");
  // Half the file keeps the start of the entry but loses the central directory, which a zip keeps
  // at its end.
  fixture::writeText(dir / "truncated.zip", good.substr(0, good.size() / 2));
  fixture::writeText(dir / "flipped.zip", flipped);
  for (const auto& u : unpackers) {
    // Only the garbage case checks the exact message; the other three need just some error.
    EXPECT_EQ(u.unzip(dir / "garbage.zip", dir / "o1"), "open " + (dir / "garbage.zip") + ": Not a zip archive") << u.name;
    EXPECT_NE(u.unzip(dir / "truncated.zip", dir / "o2"), std::nullopt) << u.name;
    EXPECT_NE(u.unzip(dir / "flipped.zip", dir / "o3"), std::nullopt) << u.name;
    EXPECT_NE(u.unzip(dir / "missing.zip", dir / "o4"), std::nullopt) << u.name;
  }
}

TEST(Unzip, ModesOfFilesAndDirectories) {
  TempDir dir;
  ::umask(022);
  // dos.txt stores no mode bits, and UnzipFile gives it 0644.
  fixture::makeZip(dir / "a.zip", {{"conf/", "", 0700},
                                   {"conf/app.yaml", "k: v\n", 0600},
                                   {"bin/run.sh", "#!/bin/sh\n", 0755},
                                   {"dos.txt", "made elsewhere", std::nullopt}});
  struct Case {
    const char* unpacker;
    std::string path;
    mode_t mode;
  };
  // file::Unzip makes every directory 0777 (less the umask); UnzipFile keeps a directory entry's bits.
  for (const auto& c : std::vector<Case>{{"file::Unzip", "conf", 0755},
                                         {"utils::UnzipFile", "conf", 0700},
                                         {"file::Unzip", "bin", 0755},
                                         {"utils::UnzipFile", "bin", 0755},
                                         {"file::Unzip", "conf/app.yaml", 0600},
                                         {"utils::UnzipFile", "bin/run.sh", 0755},
                                         {"utils::UnzipFile", "dos.txt", 0644}}) {
    TempDir out;
    const auto& u = std::string(c.unpacker) == "file::Unzip" ? unpackers[0] : unpackers[1];
    ASSERT_EQ(u.unzip(dir / "a.zip", out / "t"), std::nullopt) << c.unpacker;
    EXPECT_EQ(fixture::permOf(out / ("t/" + c.path)), c.mode) << c.unpacker << " " << c.path;
    // The file is read back in every case, even under the 0700 directory and 0600 file modes.
    EXPECT_EQ(fixture::readText(out / "t/conf/app.yaml"), "k: v\n");
  }
}

TEST(Unzip, ExtractOnlyIntoAMissingDirectory) {
  TempDir dir;
  fixture::makeZip(dir / "app.war", {{"index.html", "<p>", 0644}});
  std::filesystem::create_directories(dir / "present");
  // present exists, though empty, so nothing is extracted into it; absent is created and filled.
  utils::ExtractIfDirDoesntExist(dir / "app.war", dir / "present");
  utils::ExtractIfDirDoesntExist(dir / "app.war", dir / "absent");
  EXPECT_FALSE(fixture::exists(dir / "present/index.html"));
  EXPECT_EQ(fixture::readText(dir / "absent/index.html"), "<p>");
}
