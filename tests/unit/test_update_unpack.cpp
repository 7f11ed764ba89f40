/*
 * Tests the step that unpacks a downloaded update archive from the update cache of a platform and
 * version into a scratch directory under updates/tmp, and returns the talvek.home folder inside
 * it. The same file covers looking up an update entry by its number and building an update
 * descriptor from that entry. Each test builds a fresh Workspace. run() captures stderr and
 * reports whether the call ended the process, and with which status. Name checks are expected to
 * refuse bad input before anything touches the disk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/layout.h"
#include "engine_fixture.h"
#include "product/descriptor.h"
#include "update/unpack.h"

using namespace enginefx;

namespace {

// The unpacker gets only the bare file name and finds the archive in the cache directory for N and
// V. The readme entry lies outside talvek.home, so it is not part of the returned path.
TEST(UnzipUpdate, UnpacksIntoItsScratchDirectoryAndReturnsTalvekHome) {
  Workspace ws;
  const std::string archive = config::UpdateCacheDir(config::inPlaceConfig, "N", "V") + "/A.zip";
  makeZip(archive, {{"A/talvek.home/conf/app.xml", "<a/>"}, {"A/readme.txt", "ignored"}});

  const std::string base = update::unzipUpdate("A.zip", "N", "V");

  // The scratch directory keeps the ".zip" suffix in its name. The "A" below it comes from the
  // entries' top folder, not from the archive name.
  EXPECT_EQ(base, ws.home + "/updates/tmp/N/V/A.zip/A/talvek.home");
  EXPECT_EQ(read(base + "/conf/app.xml"), "<a/>");
}

TEST(UnzipUpdate, ExistingScratchDirectoryKeepsOtherFiles) {
  Workspace ws;
  const std::string target = ws.home + "/updates/tmp/N/V/A.zip";
  // Files already in the scratch directory are not wiped. The archive's app.xml overwrites the old
  // one, while other.xml, which the archive lacks, survives.
  write(target + "/A/talvek.home/conf/app.xml", "old");
  write(target + "/A/talvek.home/conf/other.xml", "other");
  makeZip(config::UpdateCacheDir(config::inPlaceConfig, "N", "V") + "/A.zip", {{"A/talvek.home/conf/app.xml", "new"}});

  const std::string base = update::unzipUpdate("A.zip", "N", "V");

  EXPECT_EQ(read(base + "/conf/app.xml"), "new");
  EXPECT_EQ(read(base + "/conf/other.xml"), "other");
}

TEST(UnzipUpdate, VerboseLineNamesArchiveAndTarget) {
  Workspace ws;
  const std::string archive = config::UpdateCacheDir(config::inPlaceConfig, "N", "V") + "/A.zip";
  makeZip(archive, {{"A/talvek.home/x", "x"}});
  // Verbose output is one stderr line naming the full archive path and the scratch directory,
  // without the A/talvek.home suffix. exited being false shows the call returned normally.
  utils::EnableVerboseMode();
  const Outcome o = run([] { update::unzipUpdate("A.zip", "N", "V"); });
  EXPECT_FALSE(o.exited);
  EXPECT_EQ(o.err, "Unzipping update file " + archive + " to a temporary directory " + ws.home +
                       "/updates/tmp/N/V/A.zip.\n");
}

TEST(UnzipUpdate, ArchiveThatCannotBeUnpackedEndsTheRun) {
  Workspace ws;
  const std::string archive = config::UpdateCacheDir(config::inPlaceConfig, "N", "V") + "/missing.zip";
  // The archive is never created, so the unpack itself fails.
  const Outcome o = run([] { update::unzipUpdate("missing.zip", "N", "V"); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, 1);
  // rfind with position 0 is a starts-with check. Only the prefix is fixed because the reason text
  // after it comes from the unzip step.
  EXPECT_EQ(o.err.rfind("orvex-update: unable to unzip file '" + archive + "' reason: ", 0), 0u) << o.err;
}

// Names from the service that are not one plain element, or too short to
// carry ".zip", are refused before anything is unpacked.
TEST(UnzipUpdate, HostileNamesAreRefusedBeforeUnpacking) {
  struct Case {
    std::string name, platform, version, message;
  };
  // The file name gets the "illegal update file name" message. The platform and version each get
  // the shorter "illegal name" message, so the cases show which argument was refused.
  const std::vector<Case> cases{
      {"", "N", "V", "illegal update file name '' received from Orvex Update"},
      {"zip", "N", "V", "illegal update file name 'zip' received from Orvex Update"},
      {"../x", "N", "V", "illegal update file name '../x' received from Orvex Update"},
      {"../../A.zip", "N", "V", "illegal update file name '../../A.zip' received from Orvex Update"},
      {"sub/A.zip", "N", "V", "illegal update file name 'sub/A.zip' received from Orvex Update"},
      {"...zip", "N", "V", "illegal update file name '...zip' received from Orvex Update"},
      {"A.zip", "a/b", "V", "illegal name 'a/b' received from Orvex Update"},
      {"A.zip", "..", "V", "illegal name '..' received from Orvex Update"},
      {"A.zip", "N", "../..", "illegal name '../..' received from Orvex Update"},
  };
  for (const auto& c : cases) {
    // A fresh workspace per case keeps one case's scratch output from leaking into the next.
    Workspace ws;
    // A valid archive sits where N/V/A.zip would be found, so any exit comes from the name checks
    // and not from a missing file.
    makeZip(ws.home + "/updates/N/V/A.zip", {{"A/talvek.home/x", "x"}});
    const auto before = snapshot(ws.root);
    const Outcome o = run([&] { update::unzipUpdate(c.name, c.platform, c.version); });
    EXPECT_TRUE(o.exited) << c.name;
    EXPECT_EQ(o.err, exitLine(c.message));
    // Comparing snapshots of the whole workspace root shows nothing was written, not even the
    // scratch directory.
    EXPECT_EQ(snapshot(ws.root), before) << c.name;
  }
}

// The unpacker never makes links: a link entry lands as a plain file, and an
// entry behind it cannot reach outside the scratch directory.
TEST(UnzipUpdate, LinkEntriesCannotCarryFilesOutside) {
  Workspace ws;
  const std::string outside = ws.root + "/outside";
  fs::create_directories(outside);
  // The true flag marks the first entry as a link whose target is the outside directory. The
  // second entry would land in that directory if the link were followed.
  makeZip(ws.home + "/updates/N/V/A.zip",
          {{"A/talvek.home/lib", outside, true}, {"A/talvek.home/lib/evil.txt", "evil"}});
  const Outcome o = run([] { update::unzipUpdate("A.zip", "N", "V"); });
  // The run is expected to end, and the checks below show lib is not a link and nothing reached
  // outside.
  EXPECT_TRUE(o.exited);
  const std::string lib = ws.home + "/updates/tmp/N/V/A.zip/A/talvek.home/lib";
  EXPECT_FALSE(fs::is_symlink(lib));
  EXPECT_TRUE(fs::is_empty(outside));
}

TEST(GetUpdateInfo, FindsTheFirstExactMatch) {
  std::vector<update::UpdatesInfo> list(3);
  list[0].UpdateNo = "0001";
  list[1].UpdateNo = "0002";
  list[1].MD5 = "first";
  list[2].UpdateNo = "0002";
  list[2].MD5 = "second";
  struct Case {
    std::string no;
    bool found;
    std::string md5;
  };
  // Lookup is by exact string. "0002" matches two entries and yields the first in list order
  // ("first"). "2" does not match "0002", and an empty number finds nothing.
  const std::vector<Case> cases{{"0002", true, "first"}, {"0001", true, ""}, {"2", false, ""}, {"", false, ""}};
  for (const auto& c : cases) {
    auto info = update::getUpdateInfo(list, c.no);
    EXPECT_EQ(info.has_value(), c.found) << c.no;
    if (info) {
      EXPECT_EQ(info->MD5, c.md5);
    }
  }
}

TEST(UpdateDescriptor, TakesTheListsUnchangedFromTheEntry) {
  Workspace ws;
  const std::string base = ws.root + "/t/talvek.home";
  fs::create_directories(base);
  update::UpdatesInfo info;
  info.UpdateNo = "0042";
  // The lists are given out of order on purpose: the descriptor must keep "b.xml" before "a.xml",
  // not sort them.
  info.ValidModifiedFiles = {"b.xml", "a.xml"};
  info.ValidAddedFiles = {"/lib/x-1.0.jar"};
  info.ValidRemovedFiles = {"old.txt"};
  utils::EnableVerboseMode();
  product::UpdateDescriptor d;
  const Outcome o = run([&] { d = product::GetUpdateDescriptorPartialUpdatesMini("N", "V", base, info); });
  // With verbose mode on, an empty stderr shows an existing base directory produces no log line.
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(d.UpdateNumber, "0042");
  EXPECT_EQ(d.PlatformName, "N");
  EXPECT_EQ(d.PlatformVersion, "V");
  EXPECT_EQ(d.UpdateBaseDir, base);
  // FilChanges is expected to stay empty; only the three file lists are filled from the entry.
  EXPECT_TRUE(d.FilChanges.empty());
  EXPECT_EQ(d.updatedFiles, info.ValidModifiedFiles);
  EXPECT_EQ(d.addedFiles, info.ValidAddedFiles);
  EXPECT_EQ(d.removedFiles, info.ValidRemovedFiles);
}

TEST(UpdateDescriptor, MissingTalvekHomeIsOnlyLogged) {
  Workspace ws;
  update::UpdatesInfo info;
  info.UpdateNo = "0042";
  utils::EnableVerboseMode();
  product::UpdateDescriptor d;
  const Outcome o =
      run([&] { d = product::GetUpdateDescriptorPartialUpdatesMini("N", "V", ws.root + "/none/talvek.home", info); });
  EXPECT_FALSE(o.exited);
  // The missing folder is only logged with the update number. The call returns, and the lists stay
  // empty because the entry has none.
  EXPECT_EQ(o.err, "Cannot find talvek.home in the update file: 0042.\n");
  EXPECT_TRUE(d.updatedFiles.empty() && d.addedFiles.empty() && d.removedFiles.empty());
}

}  // namespace
