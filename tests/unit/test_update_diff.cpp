/*
 * Tests for computing the change set of an update run and the helpers it relies on. createDiff
 * reads an update response and its list entries, built here by makeListing from a Workspace. It
 * checks each update against the active product directory and fills the shared lists in the update
 * namespace: added, removed, binary, non-binary and WAR files. printDetailsOnFileChanges later
 * reads those same lists to print the report. The tests cover the net result across several
 * updates, how modified files are sorted, listings refused before anything is written, and the
 * small lookup and MIME helpers.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "update/details.h"
#include "update/diff.h"
#include "update/engine.h"
#include "update/textmime.h"

using namespace enginefx;

namespace {

using Paths = std::vector<std::string>;

// One scenario: the product files on disk, the updates, and the net added and removed paths
// createDiff must leave. Going by the cases, each Update literal is number, timestamp, modified,
// added, removed, then file contents.
struct ChangeCase {
  std::string name;
  std::map<std::string, std::string> activeFiles;  // the active product before the run
  std::vector<Update> updates;                     // in timestamp order
  Paths added, removed;
};

// The running account across updates of one run, relative to the active product.
TEST(CreateDiff, NetChangesAcrossUpdates) {
  // Each case gives a net result. For "modified then removed", c.xml ends only in removed. For
  // "removed then added again", b.txt ends only in added. For "added twice", e.txt appears once.
  // In "library removed under the product's version", removing z-2.0 takes away the product's
  // z-1.5. A plugin removal keeps the listed name p_1.0, even though the product holds p_2.0.
  const std::vector<ChangeCase> cases{
      {"added then removed, absent from the product", {},
       {{"0001", 1, {}, {"a.xml"}, {}, {{"a.xml", "<a/>"}}}, {"0002", 2, {}, {}, {"a.xml"}, {}}},
       {}, {}},
      {"removed then added again", {{"b.txt", "b"}},
       {{"0001", 1, {}, {}, {"b.txt"}, {}}, {"0002", 2, {}, {"b.txt"}, {}, {{"b.txt", "b2"}}}},
       {"b.txt"}, {}},
      {"modified then removed", {{"c.xml", "<c/>"}},
       {{"0001", 1, {"c.xml"}, {}, {}, {{"c.xml", "<c2/>"}}}, {"0002", 2, {}, {}, {"c.xml"}, {}}},
       {}, {"c.xml"}},
      {"added then modified", {},
       {{"0001", 1, {}, {"d.xml"}, {}, {{"d.xml", "<d/>"}}}, {"0002", 2, {"d.xml"}, {}, {}, {{"d.xml", "<d2/>"}}}},
       {"d.xml"}, {}},
      {"library version chain", {{"lib/y-1.0.jar", "y"}},
       {{"0001", 1, {}, {"lib/y-1.1.jar"}, {"lib/y-1.0.jar"}, {{"lib/y-1.1.jar", "y"}}},
        {"0002", 2, {}, {"lib/y-1.2.jar"}, {"lib/y-1.0.jar"}, {{"lib/y-1.2.jar", "y"}}}},
       {"lib/y-1.2.jar"}, {"lib/y-1.0.jar"}},
      {"library removed under the product's version", {{"lib/z-1.5.jar", "z"}},
       {{"0001", 1, {}, {}, {"lib/z-2.0.jar"}, {}}}, {}, {"lib/z-1.5.jar"}},
      {"plugin removed under its listed name", {{"repository/components/plugins/p_2.0.jar", "p"}},
       {{"0001", 1, {}, {}, {"repository/components/plugins/p_1.0.jar"}, {}}},
       {}, {"repository/components/plugins/p_1.0.jar"}},
      {"library lookup names a file added earlier in the run", {{"lib/w-1.5.jar", "w"}},
       {{"0001", 1, {}, {"lib/w-1.5.jar"}, {}, {{"lib/w-1.5.jar", "w"}}}, {"0002", 2, {}, {}, {"lib/w-2.0.jar"}, {}}},
       {}, {"lib/w-1.5.jar"}},
      {"added twice", {},
       {{"0001", 1, {}, {"e.txt"}, {}, {{"e.txt", "1"}}}, {"0002", 2, {}, {"e.txt"}, {}, {{"e.txt", "2"}}}},
       {"e.txt"}, {}},
  };
  // Each case gets a fresh Workspace, so files written for one case never show up in the next.
  for (const auto& c : cases) {
    Workspace ws;
    for (const auto& [path, content] : c.activeFiles) write(ws.active + "/" + path, content);
    Listing l = makeListing(ws, c.updates);
    update::createDiff(l.resp, l.list, ws.active);
    EXPECT_EQ(update::addedFiles, c.added) << c.name;
    EXPECT_EQ(update::removedFiles, c.removed) << c.name;
    // No case leaves a modification standing against the original product. For example, d.xml is
    // modified only after it is added in the same run, so both updated lists stay empty.
    EXPECT_TRUE(update::updatedBinaryFiles.empty() && update::updatedNonBinaryFiles.empty()) << c.name;
    // The updates were unpacked when they were installed; the change set reads only their listings.
    EXPECT_FALSE(fs::exists(ws.home + "/updates/tmp/talvek/4.4.0/" + archiveName(c.updates[0].no))) << c.name;
  }
}

// A modified path is sorted by the active product's copy, not by the update's. A WAR goes to
// updatedWarFiles. A readable text file goes to the non-binary list, and so does an empty file. A
// path absent from the product (gone.json) counts as binary, as does native content. The keystore
// and the Windows executable are in neither list; they are only logged.
TEST(CreateDiff, ModifiedFilesAreClassifiedByTheActiveProductsCopy) {
  Workspace ws;
  write(ws.active + "/conf/app.json", "{\"port\": 9443, \"hosts\": [\"a\", \"b\"]}\n");
  write(ws.active + "/conf/app.xml", "<?xml version=\"1.0\"?>\n<server><port>9443</port></server>\n");
  write(ws.active + "/conf/empty.properties", "");
  // The explicit length of 20 keeps the embedded zero bytes, which a plain C-string constructor
  // would cut off at the first zero.
  write(ws.active + "/lib/native.so", std::string("\x7f" "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x03\0\x3e\0", 20) +
                                          std::string(200, '\0'));
  write(ws.active + "/bin/update_windows.exe", std::string("MZ\x90\0\x03\0\0\0", 8) + std::string(100, '\0'));
  const Paths modified{"webapps/app.war",   "conf/keystore.jks",     "conf/app.json", "conf/gone.json",
                       "conf/app.xml",      "conf/empty.properties", "lib/native.so", "bin/update_windows.exe"};
  Listing l = makeListing(ws, {{"0001", 1, modified, {}, {}, {}}});
  // Verbose mode is on so the "update detected" lines checked below appear in the captured error
  // text.
  utils::EnableVerboseMode();
  const Outcome o = run([&] { update::createDiff(l.resp, l.list, ws.active); });
  ASSERT_FALSE(o.exited) << o.err;
  EXPECT_EQ(update::updatedWarFiles, Paths{"webapps/app.war"});
  EXPECT_EQ(update::updatedNonBinaryFiles, (Paths{"conf/app.json", "conf/app.xml", "conf/empty.properties"}));
  EXPECT_EQ(update::updatedBinaryFiles, (Paths{"conf/gone.json", "lib/native.so"}));
  EXPECT_NE(o.err.find("update detected for conf/keystore.jks. \n"), std::string::npos) << o.err;
  // The executable's line names only the base name and ends with two spaces before the newline,
  // unlike the keystore line.
  EXPECT_NE(o.err.find("update detected for update_windows.exe.  \n"), std::string::npos) << o.err;
}

// A path that climbs out of the product with ".." ends the run. The error names the update and the
// exact path as listed.
TEST(CreateDiff, HostileListingIsRefusedBeforeAnythingIsUnpacked) {
  struct Case {
    Update second;
    std::string message;
  };
  const std::vector<Case> cases{
      {{"0002", 2, {"../x"}, {}, {}, {}}, "illegal path '../x' in the file list of update 0002 received from Orvex Update"},
      {{"0002", 2, {}, {}, {"/../../etc"}, {}},
       "illegal path '/../../etc' in the file list of update 0002 received from Orvex Update"},
      {{"0002", 2, {}, {"a/../.."}, {}, {}}, "illegal path 'a/../..' in the file list of update 0002 received from Orvex Update"},
  };
  for (const auto& c : cases) {
    Workspace ws;
    // Update 0001 is harmless and comes first. An empty AddedFiles summary and an unchanged
    // workspace snapshot show that the whole listing is checked before the first update is
    // handled.
    Listing l = makeListing(ws, {{"0001", 1, {}, {"a.txt"}, {}, {{"a.txt", "a"}}}, c.second});
    const auto before = snapshot(ws.root);
    const Outcome o = run([&] { update::createDiff(l.resp, l.list, ws.active); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.err, exitLine(c.message));
    EXPECT_EQ(snapshot(ws.root), before);
    EXPECT_TRUE(product::InPlaceUpdateSummary.AddedFiles.empty());
  }
}

// The response still names update 0001, but its list entry is cleared, so the lookup by update
// number fails and the run ends.
TEST(CreateDiff, AMissingListEntryEndsTheRun) {
  Workspace ws;
  Listing l = makeListing(ws, {{"0001", 1, {}, {}, {}, {}}});
  l.list.clear();
  const Outcome o = run([&] { update::createDiff(l.resp, l.list, ws.active); });
  EXPECT_TRUE(o.exited);
  EXPECT_EQ(o.err, exitLine("given update information cannot be found in the update list '0001'"));
}

// A product path that does not exist is only reported in verbose output. The update's modified
// files still reach the in-place summary, and the run continues.
TEST(GetUpdateSummary, MissingTalvekHomeIsOnlyLogged) {
  Workspace ws;
  update::UpdatesInfo info;
  info.UpdateNo = "0009";
  info.ValidModifiedFiles = {"conf/a.xml"};
  utils::EnableVerboseMode();
  const Outcome o = run([&] { update::GetUpdateSummary("N", "V", ws.root + "/none", ws.active, info); });
  EXPECT_FALSE(o.exited);
  EXPECT_EQ(o.err, "Cannot find talvek.home in the update file: 0009.\n");
  EXPECT_EQ(product::InPlaceUpdateSummary.UpdatedFiles, Paths{"conf/a.xml"});
}

TEST(MatchMime, TextTypes) {
  struct Case {
    const char* type;
    bool text;
  };
  const std::vector<Case> cases{
      {"text/plain; charset=utf-8", true},
      {"text/xml", true},
      {"application/json", true},
      {"application/geo+json", true},
      {"application/rss+xml", true},
      {"application/xml", true},
      {"application/octet-stream", false},
      {"application/zip", false},
      {"application/vnd.ms-package.3dmanufacturing-3dmodel+xml", false},
      {"image/png", false},
      {"", false},
  };
  for (const auto& c : cases) EXPECT_EQ(update::matchMime(c.type), c.text) << c.type;
}

// contains returns the first index of an exact, case-sensitive match with true. It returns -1 and
// false when there is none, including for an empty list.
TEST(Contains, FirstPositionOrNone) {
  const Paths list{"a", "b", "a"};
  EXPECT_EQ(update::contains(list, "a"), std::make_pair(0, true));
  EXPECT_EQ(update::contains(list, "b"), std::make_pair(1, true));
  EXPECT_EQ(update::contains(list, "A"), std::make_pair(-1, false));
  EXPECT_EQ(update::contains({}, ""), std::make_pair(-1, false));
}

// The stem is the file name up to its '-', and the directory is ignored, so "other/a-0.9.jar"
// finds "lib/a-1.0.jar". The first name in list order that begins with the stem wins. "b_1.jar"
// has no '-', so its stem keeps the underscore and matches nothing.
TEST(GetExactFileFromList, MatchesByNameStem) {
  // Only the name has to begin with the stem: "abc.txt" matches the stem "ab".
  const Paths list{"lib/a-1.0.jar", "conf/abc.txt", "lib/b_2.jar", "lib/b-3.jar"};
  struct Case {
    std::string path, expected;
  };
  const std::vector<Case> cases{
      {"lib/a-0.9.jar", "lib/a-1.0.jar"},
      {"other/a-0.9.jar", "lib/a-1.0.jar"},
      {"lib/b-1.jar", "lib/b_2.jar"},
      {"lib/b_1.jar", ""},
      {"lib/c-1.jar", ""},
      {"lib/ab-1.jar", "conf/abc.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(update::getExactFileFromList(list, c.path), c.expected) << c.path;
}

// With every change list empty, only the header line is printed.
TEST(PrintDetails, NothingToReport) {
  Workspace ws;
  const Outcome o = run([] { update::printDetailsOnFileChanges(); });
  EXPECT_EQ(o.out, "\nThe following files will be modified in the update process.\n");
}

// Sections print in a fixed order: removed, added, binary updates, files inside WARs, then
// non-binary updates. updatedWarFiles itself is not printed. Each path is cleaned: a leading "/"
// or "\" goes, "//" becomes "/", and "/./" steps are dropped.
TEST(PrintDetails, ListsEveryChangeWithCleanedPaths) {
  Workspace ws;
  update::removedFiles = {"/a/b.txt", "webapps/app/old.jsp"};
  update::addedFiles = {"\\c.txt"};
  update::updatedBinaryFiles = {"lib//x/./z.so"};
  update::warUpdateFiles = {{"/webapps/app", "/webapps/app/WEB-INF/web.xml", true}};
  update::updatedNonBinaryFiles = {"conf/app.xml"};
  update::updatedWarFiles = {"webapps/app.war"};
  const Outcome o = run([] { update::printDetailsOnFileChanges(); });
  EXPECT_EQ(o.out,
            "\nThe following files will be modified in the update process."
            "\nREMOVED : a/b.txt"
            "\nREMOVED : webapps/app/old.jsp"
            "\nADDED : c.txt"
            "\nUPDATED : lib/x/z.so"
            "\nUPDATED : webapps/app/WEB-INF/web.xml"
            "\nUPDATED : conf/app.xml"
            "\n");
}

}  // namespace
