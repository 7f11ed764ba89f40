// Applying a change set to the working product, step by step: removals,
// additions onto existing files, replacements of missing binaries.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "config/layout.h"
#include "engine_fixture.h"
#include "update/engine.h"
#include "update/merge.h"
#include "update/textmerge.h"

using namespace enginefx;

namespace {

// The merge engine reads its paths and product name from the update globals set here. oldProduct
// names a previous distribution that these tests never fill. Each test sets the change lists
// directly and applies them to the active product.
struct ApplyChanges : testing::Test {
  Workspace ws;
  std::string work;

  void SetUp() override {
    update::oldProduct = config::PreviousDist(config::inPlaceConfig);
    update::updatedProduct = ws.dist;
    update::productName = "talvek";
    work = ws.active;
  }
  // Restoring the published defaults keeps state set by one test from reaching the next.
  void TearDown() override { update::UsePublishedDefaults(); }
  // The arguments are the same last and end values, -1 and 0, that the end-to-end merge uses by
  // default.
  Outcome apply() {
    return run([&] { update::applyChanges(-1, 0, work); });
  }
};

TEST_F(ApplyChanges, AddedFilesThatAlreadyExist) {
  // Text present already: merged three-way (no previous version: the user's
  // file is the old one). Archives: replaced with a notice. Other binaries:
  // overwritten without one. Absent: created with their directory.
  write(work + "/conf/extra.xml", "<user/>\n");
  write(work + "/lib/b-2.0.jar", "old jar");
  write(work + "/data/blob.bin", std::string("\0\1\2old", 6));
  write(ws.dist + "/conf/extra.xml", "<vendor/>\n");
  write(ws.dist + "/lib/b-2.0.jar", "new jar");
  write(ws.dist + "/data/blob.bin", std::string("\0\1\2new", 6));
  write(ws.dist + "/conf/sub/fresh.xml", "<fresh/>\n");
  // conf/extra.xml has no previous version, so the user's text serves as the old one. The patch
  // from "<user/>" to "<vendor/>" then applies in full and yields the vendor text. Only the
  // archive's replacement prints a notice on the output stream.
  update::addedFiles = {"conf/extra.xml", "lib/b-2.0.jar", "data/blob.bin", "conf/sub/fresh.xml"};
  const Outcome o = apply();
  ASSERT_FALSE(o.exited) << o.err;
  EXPECT_EQ(o.out, "Merging files...\nAdded file " + work +
                       "/lib/b-2.0.jar already exists, replacing with the latest update\n"
                       "Successfully completed merging files.\n");
  EXPECT_EQ(read(work + "/conf/extra.xml"), "<vendor/>\n");
  EXPECT_EQ(read(work + "/lib/b-2.0.jar"), "new jar");
  EXPECT_EQ(read(work + "/data/blob.bin"), std::string("\0\1\2new", 6));
  EXPECT_EQ(read(work + "/conf/sub/fresh.xml"), "<fresh/>\n");
  EXPECT_EQ(update::updatedNonBinaryFiles, std::vector<std::string>{"conf/extra.xml"});
  EXPECT_EQ(update::mergeSuccessFileList, std::vector<std::string>{work + "/conf/extra.xml"});
}

// The added path is absent from the updated distribution, so the copy fails. The run ends with
// status 1, and the message carries the system's reason for the failed open.
TEST_F(ApplyChanges, AddedFileThatCannotBeCopied) {
  update::addedFiles = {"conf/missing-in-update.xml"};
  const Outcome o = apply();
  EXPECT_EQ(o.status, 1);
  const std::string src = ws.dist + "/conf/missing-in-update.xml", dst = work + "/conf/missing-in-update.xml";
  EXPECT_EQ(o.err, exitLine("unable to copy file '" + src + "' to '" + dst + "' reason: open " + src +
                            ": No such file or directory"));
}

// With productName "orvexmx", a binary the product lacks is skipped with a verbose note, and no
// directory is created for it. With "talvek", the same call creates native/lib and copies the
// file. The globals persist between the two calls.
TEST_F(ApplyChanges, ReplacedBinaryMissingFromTheProduct) {
  write(ws.dist + "/native/lib/x.so", "\x7f" "ELF new");
  update::updatedBinaryFiles = {"native/lib/x.so"};
  utils::EnableVerboseMode();
  update::productName = "orvexmx";
  Outcome o = apply();
  ASSERT_FALSE(o.exited) << o.err;
  EXPECT_NE(o.err.find("Modified file " + work + "/native/lib/x.so does not exist in product. Skipping.\n"),
            std::string::npos)
      << o.err;
  EXPECT_FALSE(lexists(work + "/native"));

  update::productName = "talvek";
  o = apply();
  ASSERT_FALSE(o.exited) << o.err;
  EXPECT_NE(o.err.find("Updating binary file " + work + "/native/lib/x.so\n"), std::string::npos) << o.err;
  EXPECT_EQ(read(work + "/native/lib/x.so"), "\x7f" "ELF new");
}

TEST_F(ApplyChanges, Removals) {
  write(work + "/docs/a.txt", "a");
  fs::create_directories(work + "/docs/empty");
  // A listed path that does not exist is passed over without error. An empty directory is removed,
  // but its parent stays.
  update::removedFiles = {"docs/a.txt", "docs/never-there.txt", "docs/empty"};
  Outcome o = apply();
  ASSERT_FALSE(o.exited) << o.err;
  EXPECT_FALSE(lexists(work + "/docs/a.txt"));
  EXPECT_FALSE(lexists(work + "/docs/empty"));
  EXPECT_TRUE(lexists(work + "/docs"));

  // Removal does not recurse. A directory that still holds a file ends the run with status 1, and
  // its content is left in place.
  write(work + "/docs/full/b.txt", "b");
  update::removedFiles = {"docs/full"};
  o = apply();
  EXPECT_EQ(o.status, 1);
  const std::string p = work + "/docs/full";
  EXPECT_EQ(o.err, exitLine("unable to delete file. " + p + " reason: remove " + p + ": Directory not empty"));
  EXPECT_EQ(read(p + "/b.txt"), "b");
}

// Removing a file whose parent directory is a link is refused with status 1, and the target
// outside is untouched. Removing the link entry itself succeeds and deletes only the link.
TEST_F(ApplyChanges, RemovalsStayInsideTheProduct) {
  const std::string outside = ws.root + "/outside";
  write(outside + "/app.xml", "keep");
  ASSERT_EQ(::symlink(outside.c_str(), (work + "/conf").c_str()), 0);
  update::removedFiles = {"conf/app.xml"};
  Outcome o = apply();
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.rfind("orvex-update: refusing to change '" + work + "/conf/app.xml' reason: its directory", 0), 0u)
      << o.err;
  EXPECT_EQ(read(outside + "/app.xml"), "keep");

  // Removing the link itself touches nothing it points at.
  update::removedFiles = {"conf"};
  o = apply();
  ASSERT_FALSE(o.exited) << o.err;
  EXPECT_FALSE(lexists(work + "/conf"));
  EXPECT_EQ(read(outside + "/app.xml"), "keep");
}

// With all three change lists empty, only the two banner lines are printed, and no conflicts
// record appears.
TEST_F(ApplyChanges, NothingToDo) {
  const Outcome o = apply();
  ASSERT_FALSE(o.exited) << o.err;
  EXPECT_EQ(o.out, "Merging files...\nSuccessfully completed merging files.\n");
  EXPECT_FALSE(lexists(config::ConflictsFile(config::inPlaceConfig)));
}

}  // namespace
