/*
 * Checks the zip packing and unpacking helpers against a real directory tree in a temporary
 * folder. The first test builds a tree with files, an empty directory, a symbolic link and several
 * marker files, and stamps known times on them. It packs the tree, then reads the archive back
 * through libzip to check each entry's name, order, compression method, Unix mode and two time
 * records, and finally unpacks it again. The second test covers an empty source, a source that is
 * a file and a destination that cannot be opened. Results are error strings, and nullopt means
 * success.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "files_fixture.h"
#include "utils/archive.h"

using fixture::TempDir;

namespace {

// Sets both the access and modification time. AT_SYMLINK_NOFOLLOW stamps a link itself, so "ln"
// gets its own time while a.txt keeps its own.
void setMtime(const std::string& path, time_t when) {
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

}  // namespace

// A web archive tree packs into forward-slash entries at the top level, with
// stored directory entries, deflated files, modes and times, and without the
// top-level META-INF/war-tracker only.
TEST(Zip, PacksATreeAndUnpacksItBack) {
  // With umask 022 set next, files written without an explicit mode get 0644 and new directories
  // get 0755, matching the table below.
  TempDir dir;
  ::umask(022);
  const std::string src = dir / "app";
  fixture::writeText(src + "/META-INF/MANIFEST.MF", "Manifest-Version: 1.0\n");
  // Only this top-level marker is left out of the archive; the same name under WEB-INF and
  // sub/META-INF is packed, as the table shows.
  fixture::writeText(src + "/META-INF/war-tracker", "tool marker");
  fixture::writeText(src + "/WEB-INF/war-tracker", "packed");
  fixture::writeText(src + "/sub/META-INF/war-tracker", "packed too");
  fixture::writeText(src + "/a.txt", std::string(5000, 'a'), 0640);
  fixture::writeText(src + "/bin/run.sh", "#!/bin/sh\n", 0755);
  std::filesystem::create_directories(src + "/empty");
  ::chmod((src + "/empty").c_str(), 0700);
  ::symlink("a.txt", (src + "/ln").c_str());

  struct Expected {
    std::string name;
    mode_t mode;  // type and permission bits as recorded
    zip_int32_t method;
  };
  // Listed in the order the archive must hold them: sorted by path, each directory just before its
  // contents and named with a trailing slash.
  const std::vector<Expected> expected = {
      {"META-INF/", S_IFDIR | 0755, ZIP_CM_STORE},
      {"META-INF/MANIFEST.MF", S_IFREG | 0644, ZIP_CM_DEFLATE},
      {"WEB-INF/", S_IFDIR | 0755, ZIP_CM_STORE},
      {"WEB-INF/war-tracker", S_IFREG | 0644, ZIP_CM_DEFLATE},
      {"a.txt", S_IFREG | 0640, ZIP_CM_DEFLATE},
      {"bin/", S_IFDIR | 0755, ZIP_CM_STORE},
      {"bin/run.sh", S_IFREG | 0755, ZIP_CM_DEFLATE},
      {"empty/", S_IFDIR | 0700, ZIP_CM_STORE},
      {"ln", S_IFLNK | 0777, ZIP_CM_STORE},
      {"sub/", S_IFDIR | 0755, ZIP_CM_STORE},
      {"sub/META-INF/", S_IFDIR | 0755, ZIP_CM_STORE},
      {"sub/META-INF/war-tracker", S_IFREG | 0644, ZIP_CM_DEFLATE},
  };
  // Times last, since adding entries changes a directory's time.
  time_t when = 1600000000;
  // Each entry gets its own time, 2 seconds after the previous one: META-INF/ gets 1600000002 and
  // the twelfth entry gets 1600000024.
  for (const auto& e : expected) setMtime(src + "/" + e.name, when += 2);

  ASSERT_EQ(utils::ZipFolderWithoutBaseDir(src, dir / "app.war"), std::nullopt);

  int err = 0;
  zip_t* za = zip_open((dir / "app.war").c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(za, nullptr);
  // Exactly the twelve listed entries, because the top-level marker adds none.
  ASSERT_EQ(zip_get_num_entries(za, 0), zip_int64_t(expected.size()));
  when = 1600000000;
  for (size_t i = 0; i < expected.size(); ++i) {
    const auto& e = expected[i];
    zip_stat_t st;
    // Index i must match table row i, so the order of entries is part of what is checked.
    ASSERT_EQ(zip_stat_index(za, i, 0, &st), 0);
    EXPECT_EQ(st.name, e.name);
    EXPECT_EQ(st.comp_method, e.method) << e.name;
    EXPECT_EQ(st.mtime, when += 2) << e.name;
    zip_uint8_t opsys = 0;
    zip_uint32_t attr = 0;
    zip_file_get_external_attributes(za, i, 0, &opsys, &attr);
    EXPECT_EQ(opsys, ZIP_OPSYS_UNIX);
    // For entries made on Unix, the file type and permission bits sit in the high 16 bits of the
    // external attributes.
    EXPECT_EQ(attr >> 16, e.mode) << e.name;
    zip_uint16_t len = 0;
    // The central-directory extra field with this ID must be 5 bytes: one leading byte, then a
    // 32-bit little-endian time. The next check assembles that time from bytes 1 to 4 and compares
    // it with the same expected time as st.mtime.
    const zip_uint8_t* stamp = zip_file_extra_field_get_by_id(za, i, 0x5455, 0, &len, ZIP_FL_CENTRAL);
    ASSERT_EQ(len, 5) << e.name;
    EXPECT_EQ(time_t(stamp[1] | stamp[2] << 8 | stamp[3] << 16 | zip_uint32_t(stamp[4]) << 24), when) << e.name;
  }
  // The archive was opened read-only, so it is closed without writing anything back.
  zip_discard(za);

  // Unpacking must restore contents and permission bits, including 0700 on the empty directory.
  ASSERT_EQ(utils::UnzipFile(dir / "app.war", dir / "out"), std::nullopt);
  EXPECT_EQ(fixture::readText(dir / "out/a.txt"), std::string(5000, 'a'));
  EXPECT_EQ(fixture::permOf(dir / "out/a.txt"), 0640u);
  EXPECT_EQ(fixture::permOf(dir / "out/bin/run.sh"), 0755u);
  EXPECT_EQ(fixture::permOf(dir / "out/empty"), 0700u);
  EXPECT_EQ(fixture::readText(dir / "out/sub/META-INF/war-tracker"), "packed too");
  EXPECT_FALSE(fixture::exists(dir / "out/META-INF/war-tracker"));
}

TEST(Zip, EmptyAndNonDirectorySources) {
  TempDir dir;
  std::filesystem::create_directories(dir / "empty");
  // An empty directory yields a valid archive with no entries rather than an error.
  ASSERT_EQ(utils::ZipFolderWithoutBaseDir(dir / "empty", dir / "empty.zip"), std::nullopt);
  int err = 0;
  zip_t* za = zip_open((dir / "empty.zip").c_str(), ZIP_RDONLY, &err);
  ASSERT_NE(za, nullptr);
  EXPECT_EQ(zip_get_num_entries(za, 0), 0);
  zip_discard(za);

  fixture::writeText(dir / "file.txt", "x");
  // Errors come back as text. A file given as the source is refused before anything is written,
  // and a destination that cannot be opened reports the open call with the system's error text.
  EXPECT_EQ(utils::ZipFolderWithoutBaseDir(dir / "file.txt", dir / "f.zip"), "source is not a directory");
  EXPECT_EQ(utils::ZipFolderWithoutBaseDir(dir / "empty", dir / "no/such/dir.zip"),
            "open " + (dir / "no/such/dir.zip") + ": No such file or directory");
}
