// The merge run end to end, without the service: the previous and the updated
// distributions are built from a pristine tree and update archives as the
// pipeline builds them, then merged into an active product with user edits.
#include <gtest/gtest.h>
#include <unistd.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "config/layout.h"
#include "engine_fixture.h"
#include "files_fixture.h"
#include "license_server.h"
#include "product/options.h"
#include "update/build.h"
#include "update/conflicts.h"
#include "update/engine.h"
#include "update/merge.h"
#include "update/textmerge.h"
#include "utils/copy.h"

using namespace enginefx;

namespace {

using Tree = std::map<std::string, std::string>;

// The five texts differ from one another only in the port and theme lines. The vendor moves the
// port from 8080 to 9443 and the user changes only the theme, so those two edits can merge. The
// clashing text changes the same port line the vendor edits, which is what turns it into a
// conflict.
const std::string appXml =
    "<app>\n  <port>8080</port>\n  <threads>10</threads>\n  <cache>on</cache>\n  <queue>5</queue>\n"
    "  <retry>3</retry>\n  <theme>light</theme>\n</app>\n";
const std::string appXmlVendor =  // update 0001: the port
    "<app>\n  <port>9443</port>\n  <threads>10</threads>\n  <cache>on</cache>\n  <queue>5</queue>\n"
    "  <retry>3</retry>\n  <theme>light</theme>\n</app>\n";
const std::string appXmlUser =  // the user: the theme, far from the port
    "<app>\n  <port>8080</port>\n  <threads>10</threads>\n  <cache>on</cache>\n  <queue>5</queue>\n"
    "  <retry>3</retry>\n  <theme>dark-blue</theme>\n</app>\n";
// This is the result a clean three-way merge of appXmlVendor and appXmlUser must give: the port
// comes from the vendor and the theme from the user.
const std::string appXmlBoth =
    "<app>\n  <port>9443</port>\n  <threads>10</threads>\n  <cache>on</cache>\n  <queue>5</queue>\n"
    "  <retry>3</retry>\n  <theme>dark-blue</theme>\n</app>\n";
const std::string appXmlClash =  // the user: the port as well
    "<app>\n  <port>8443</port>\n  <threads>10</threads>\n  <cache>on</cache>\n  <queue>5</queue>\n"
    "  <retry>3</retry>\n  <theme>light</theme>\n</app>\n";

// The vendor changes the size line and the user changes the level line, three lines apart.
// logPropsBoth holds both edits and is the merge every test expects for this file.
const std::string logProps = "level=info\nfile=app.log\nsize=10MB\nrotate=7\n";
const std::string logPropsVendor = "level=info\nfile=app.log\nsize=20MB\nrotate=7\n";  // update 0002
const std::string logPropsUser = "level=warn\nfile=app.log\nsize=10MB\nrotate=7\n";   // same length, before
const std::string logPropsBoth = "level=warn\nfile=app.log\nsize=20MB\nrotate=7\n";

// Both strings have embedded NUL bytes, so they are built with an explicit length of 20. Without
// the length, the constructor would stop at the first NUL. The two differ only in their last byte,
// which gives update 0001 a binary change to carry.
const std::string toolBin = std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\0", 20);
const std::string toolBinNew = std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0>\x01", 20);

// Keys are paths relative to the product root. The same tree seeds the distribution, the previous
// distribution and the user's active product.
const Tree pristine{
    {"conf/app.xml", appXml},   {"conf/log.properties", logProps}, {"lib/a-1.0.jar", "jar a 1.0"},
    {"bin/tool.bin", toolBin},  {"docs/old.txt", "old docs\n"},      {"LICENSE.txt", "licence\n"},
};

// Each entry reads as number, timestamp, updated paths, added paths, removed paths, then the new
// contents. The change-set printout below lists exactly these added, removed and updated paths
// from both updates.
const std::vector<Update> updates{
    {"0001", 10, {"conf/app.xml", "bin/tool.bin"}, {"lib/a-1.1.jar"}, {"lib/a-1.0.jar"},
     {{"conf/app.xml", appXmlVendor}, {"bin/tool.bin", toolBinNew}, {"lib/a-1.1.jar", "jar a 1.1"}}},
    {"0002", 20, {"conf/log.properties"}, {"conf/new.xml"}, {"docs/old.txt"},
     {{"conf/log.properties", logPropsVendor}, {"conf/new.xml", "<new/>\n"}}},
};

// The active product's files, without the configuration-backup directory
// that building the updated distribution leaves in it.
Tree productFiles(const std::string& active) {
  // The snapshot lists directories as well, with a trailing slash and empty content. rfind with
  // position 0 is a starts-with test, and erase hands back the next iterator so the loop never
  // skips an entry.
  Tree t = snapshot(active);
  for (auto it = t.begin(); it != t.end();)
    it = it->first.rfind("updates/backup-config-dir", 0) == 0 ? t.erase(it) : std::next(it);
  return t;
}

class MergeRun : public testing::Test {
 protected:
  // One license server serves the whole suite: it is created before the first test and destroyed
  // after the last. Its static member is defined below the class.
  static void SetUpTestSuite() { server = std::make_unique<LicenseServer>(); }
  static void TearDownTestSuite() { server.reset(); }
  static std::unique_ptr<LicenseServer> server;

  Workspace ws;
  Listing listing;
  std::string previous;

  // ShowDetails is cleared so the change set is printed only where a test asks for it. previous is
  // the path that buildDistributions fills with the untouched distribution.
  void SetUp() override {
    product::ShowDetails = false;
    previous = config::PreviousDist(config::inPlaceConfig);
  }
  // Restoring the published text-merge settings keeps any setting a test switched from reaching
  // the next test.
  void TearDown() override {
    product::ShowDetails = false;
    update::UsePublishedDefaults();
  }

  // The user's product: the pristine tree with the given files changed
  // (an empty content removes the file).
  void activeProduct(const Tree& changes) {
    Tree t = pristine;
    // Paths that are not in the pristine tree are added to the product. This is how a user-only
    // file such as conf/mine.txt is modelled.
    for (const auto& [path, content] : changes) {
      if (content.empty()) t.erase(path);
      else t[path] = content;
    }
    for (const auto& [path, content] : t) write(ws.active + "/" + path, content);
  }

  // Both distributions, as the pipeline builds them on a first run.
  void buildDistributions() {
    // The pristine tree is written as the distribution and copied to previous; CopyDirectory
    // yields a false value on success. The listing is then built from both updates, and
    // updateDefaultProduct turns ws.dist into the updated distribution.
    for (const auto& [path, content] : pristine) write(ws.dist + "/" + path, content);
    ASSERT_FALSE(utils::CopyDirectory(ws.dist, previous));
    listing = makeListing(ws, updates);
    // run captures both output streams and reports whether the code left through its exit path,
    // with that path's status.
    const Outcome o = run([&] {
      update::updateDefaultProduct(config::inPlaceConfig, listing.resp, listing.list, "talvek", "4.4.0", false);
    });
    ASSERT_FALSE(o.exited) << o.err;
  }

  // conflicts starts at -1 so that a merge which never reaches the assignment cannot be mistaken
  // for one with zero conflicts.
  int64_t conflicts = -1;
  // last and end go straight to ApplyUpdatesToProd. The conflict test passes 5 and 20 and finds
  // them again in the conflicts record.
  Outcome merge(bool dryRun, const std::string& name = "talvek", int64_t last = -1, int64_t end = 0) {
    return run([&] {
      conflicts = update::ApplyUpdatesToProd(listing.resp, listing.list, previous, ws.dist, last, end, dryRun, name);
    });
  }
};
std::unique_ptr<LicenseServer> MergeRun::server;

// This text is expected both when ShowDetails is set on a real run and at the start of every dry
// run.
const std::string changeSetPrintout =
    "\nThe following files will be modified in the update process."
    "\nREMOVED : lib/a-1.0.jar\nREMOVED : docs/old.txt"
    "\nADDED : lib/a-1.1.jar\nADDED : conf/new.xml"
    "\nUPDATED : bin/tool.bin"
    "\nUPDATED : conf/app.xml\nUPDATED : conf/log.properties\n";

// The user's edits sit on other lines than the vendor's, so both text files merge and the count is
// 0. conf/mine.txt survives because no update names it. The removed jar and docs file leave docs/
// as an empty directory.
TEST_F(MergeRun, UserEditsSurviveTheUpdate) {
  activeProduct({{"conf/app.xml", appXmlUser}, {"conf/log.properties", logPropsUser}, {"conf/mine.txt", "mine\n"}});
  buildDistributions();
  product::ShowDetails = true;
  const Outcome o = merge(false);
  ASSERT_FALSE(o.exited) << o.err;
  EXPECT_EQ(conflicts, 0);
  EXPECT_EQ(o.out, changeSetPrintout + "Merging files...\nSuccessfully completed merging files.\n");
  EXPECT_EQ(o.err, "");
  // updates/ remains because the configuration backup lives under it; productFiles strips only the
  // backup's own entries.
  EXPECT_EQ(productFiles(ws.active), (Tree{{"LICENSE.txt", "licence\n"},
                                           {"bin/", ""},
                                           {"bin/tool.bin", toolBinNew},
                                           {"conf/", ""},
                                           {"conf/app.xml", appXmlBoth},
                                           {"conf/log.properties", logPropsBoth},
                                           {"conf/mine.txt", "mine\n"},
                                           {"conf/new.xml", "<new/>\n"},
                                           {"docs/", ""},
                                           {"lib/", ""},
                                           {"lib/a-1.1.jar", "jar a 1.1"},
                                           {"updates/", ""}}));
  // Only text files that went through the three-way merge are listed, with absolute paths.
  // conf/log.properties appears here although the user never touched it.
  EXPECT_EQ(update::mergeSuccessFileList,
            (std::vector<std::string>{ws.active + "/conf/app.xml", ws.active + "/conf/log.properties"}));
  EXPECT_FALSE(lexists(config::ConflictsFile(config::inPlaceConfig)));
}

// The verbose lines go to the error stream. Each expected line is searched for on its own, so
// their order and any extra lines do not matter.
TEST_F(MergeRun, VerboseLogNamesEveryStep) {
  activeProduct({{"conf/app.xml", appXmlUser}});
  buildDistributions();
  utils::EnableVerboseMode();
  const Outcome o = merge(false);
  ASSERT_FALSE(o.exited) << o.err;
  const std::string a = ws.active;
  for (const std::string& line : std::vector<std::string>{
           "Removing file " + a + "/lib/a-1.0.jar\n", "Removing file " + a + "/docs/old.txt\n",
        "Adding file " + a + "/lib/a-1.1.jar\n", "Adding file " + a + "/conf/new.xml\n",
        "Updating binary file " + a + "/bin/tool.bin\n", "Updating text file file conf/app.xml:\n",
        "Merge successful for the following files.\n" + a + "/conf/app.xml\n" + a + "/conf/log.properties\n"})
    EXPECT_NE(o.err.find(line), std::string::npos) << line << "\n--- in ---\n" << o.err;
}

// The port line is edited on both sides, so conf/app.xml is the single conflict. The user's text
// stays in place, with the previous and updated versions written beside it. The other file still
// merges.
TEST_F(MergeRun, ClashingEditIsAConflictForContinue) {
  activeProduct({{"conf/app.xml", appXmlClash}, {"conf/log.properties", logPropsUser}});
  buildDistributions();
  const Outcome o = merge(false, "talvek", 5, 20);
  ASSERT_FALSE(o.exited) << o.err;
  EXPECT_EQ(conflicts, 1);
  const std::string a = ws.active;
  EXPECT_EQ(o.out, "Merging files...\nMerging files failed.\n\n" + a +
                       "/conf/app.xml\n\nConflicts are found in the above file(s). Please review the above file(s), "
                       "resolve conflicts, and save with '.final' extension. Then, issue the command with the option "
                       "'--continue'\n");
  EXPECT_EQ(read(a + "/conf/app.xml"), appXmlClash);
  EXPECT_EQ(read(a + "/conf/app.xml.old"), appXml);
  EXPECT_EQ(read(a + "/conf/app.xml.updated"), appXmlVendor);
  EXPECT_EQ(read(a + "/conf/log.properties"), logPropsBoth) << "other files merge all the same";

  // The record keeps the last and end values the merge was given. For each conflicting relative
  // path it stores the old, updated and final side-file paths. Only the final file is left for the
  // user to write.
  update::FailedUpdate want;
  want.LastAppliedTimestamp = 5;
  want.UpdateEndLevel = 20;
  want.PatchFileMap["conf/app.xml"] = {a + "/conf/app.xml.old", a + "/conf/app.xml.updated", a + "/conf/app.xml.final"};
  const std::string record = config::ConflictsFile(config::inPlaceConfig);
  EXPECT_EQ(fixture::permOf(record), 0644u);
  EXPECT_EQ(update::LoadConfigFile(record), want);
  // Both distributions stay for the --continue run.
  EXPECT_TRUE(lexists(previous + "/conf/app.xml"));
  EXPECT_TRUE(lexists(ws.dist + "/conf/app.xml"));
}

// A dry run always leaves through the exit path, here with status 0. It prints the change set even
// though ShowDetails is off. The snapshot is taken before buildDistributions, so equality
// afterwards also shows that the configuration backup is gone.
TEST_F(MergeRun, DryRunWithoutConflictsLeavesNothingBehind) {
  activeProduct({{"conf/app.xml", appXmlUser}});
  const Tree before = snapshot(ws.active);
  buildDistributions();
  const Outcome o = merge(true);
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "orvex-update: Successfully completed dry run with 0 conflicts.\n\n");
  const std::string tempRepo = config::TempRepo(config::inPlaceConfig);
  EXPECT_EQ(o.out, "Commencing dry-run at " + tempRepo + changeSetPrintout +
                       "Merging files...\nSuccessfully completed merging files.\n");
  EXPECT_EQ(snapshot(ws.active), before) << "the product is left byte for byte as it was";
  // Both working directories of the run are removed once no conflicts remain.
  EXPECT_FALSE(lexists(config::WorkDir(config::inPlaceConfig)));
  EXPECT_FALSE(lexists(config::UpdatesTmpDir(config::inPlaceConfig)));
}

// With a conflict, the dry-run copy is kept and carries the side files, while the real product
// stays as it was. No conflicts record is written. In the copy, log.properties takes the vendor
// text because the user never edited it there.
TEST_F(MergeRun, DryRunWithConflictsKeepsTheCopyForInspection) {
  activeProduct({{"conf/app.xml", appXmlClash}});
  const Tree before = snapshot(ws.active);
  buildDistributions();
  const Outcome o = merge(true);
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.err, "orvex-update: Successfully completed dry run with 1 conflicts.\n\n");
  EXPECT_EQ(snapshot(ws.active), before);
  const std::string tempRepo = config::TempRepo(config::inPlaceConfig);
  EXPECT_FALSE(lexists(config::ConflictsFile(config::inPlaceConfig)));
  EXPECT_EQ(read(tempRepo + "/conf/app.xml"), appXmlClash);
  EXPECT_EQ(read(tempRepo + "/conf/app.xml.old"), appXml);
  EXPECT_EQ(read(tempRepo + "/conf/app.xml.updated"), appXmlVendor);
  EXPECT_EQ(read(tempRepo + "/conf/log.properties"), logPropsVendor);
  EXPECT_TRUE(lexists(previous));
  EXPECT_FALSE(lexists(ws.active + "/updates/backup-config-dir"));
  // The conflict listing names the file inside the copy, not the product.
  EXPECT_NE(o.out.find("\n" + tempRepo + "/conf/app.xml\n\nConflicts are found"), std::string::npos) << o.out;
}

// The dry-run copy goes to TempRepo. Creating that directory beforehand makes the copy fail, which
// ends the run with status 1.
TEST_F(MergeRun, DryRunCopyThatCannotBeMadeEndsTheRun) {
  activeProduct({});
  buildDistributions();
  fs::create_directories(config::TempRepo(config::inPlaceConfig));
  const Outcome o = merge(true);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, exitLine("unable to simulate dry-run. reason: destination already exists"));
}

// A link in the product never carries the merge's writes outside it.
TEST_F(MergeRun, LinkedDirectoryOutsideIsNeverWrittenThrough) {
  activeProduct({{"conf/app.xml", appXmlUser}});
  buildDistributions();
  // The conf directory is moved outside the product and replaced by a symbolic link to it; symlink
  // returns 0 on success. The run must stop with status 1 before anything under the outside
  // directory changes.
  const std::string outside = ws.root + "/etc-orvex";
  fs::rename(ws.active + "/conf", outside);
  ASSERT_EQ(::symlink(outside.c_str(), (ws.active + "/conf").c_str()), 0);
  const Tree outsideBefore = snapshot(outside);
  const Outcome o = merge(false);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.rfind("orvex-update: refusing to change '" + ws.active + "/conf/", 0), 0u) << o.err;
  EXPECT_EQ(snapshot(outside), outsideBefore);
}

// Here the link is the file itself: conf/app.xml points at a file outside the product. The refusal
// message names that path, and the outside file keeps the user's text.
TEST_F(MergeRun, LinkedFileOutsideIsNeverWrittenThrough) {
  activeProduct({});
  buildDistributions();
  const std::string secret = ws.root + "/secret.xml";
  write(secret, appXmlUser);
  fs::remove(ws.active + "/conf/app.xml");
  ASSERT_EQ(::symlink(secret.c_str(), (ws.active + "/conf/app.xml").c_str()), 0);
  const Outcome o = merge(false);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.rfind("orvex-update: refusing to change '" + ws.active +
                            "/conf/app.xml' reason: it is a symbolic link, and the tool does not write through links",
                        0),
            0u)
      << o.err;
  EXPECT_EQ(read(secret), appXmlUser);
}

TEST_F(MergeRun, DryRunNeverReachesTheProductThroughItsCopiedLinks) {
  // An absolute link inside the product: in the dry-run copy it still points
  // into the real product, which the dry run must leave alone.
  activeProduct({{"conf/app.xml", appXmlUser}});
  // The link's target is an absolute path inside the real product, so the copy made for the dry
  // run still points into the product.
  fs::rename(ws.active + "/conf", ws.active + "/conf-real");
  ASSERT_EQ(::symlink((ws.active + "/conf-real").c_str(), (ws.active + "/conf").c_str()), 0);
  const Tree before = snapshot(ws.active);
  buildDistributions();
  const Outcome o = merge(true);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.rfind("orvex-update: refusing to change '" + config::TempRepo(config::inPlaceConfig) + "/conf/", 0),
            0u)
      << o.err;
  // The failed dry run leaves behind the configuration backup that buildDistributions made. Its
  // four entries are erased so the comparison covers only the product itself.
  Tree after = snapshot(ws.active);
  after.erase("updates/backup-config-dir/");
  after.erase("updates/backup-config-dir/conf/");
  after.erase("updates/backup-config-dir/conf/app.xml");
  after.erase("updates/backup-config-dir/conf/log.properties");
  EXPECT_EQ(after, before);
}

}  // namespace
