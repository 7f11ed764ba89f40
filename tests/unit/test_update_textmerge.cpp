// The three-way text merge of one file: patch creation and application under
// exact matching, the 1 MiB rule, side files and the conflicts record.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine_fixture.h"
#include "files_fixture.h"
#include "update/engine.h"
#include "update/textmerge.h"

using namespace enginefx;

namespace {

// Exact matching for every test here, the published defaults afterwards.
struct ExactMatching : testing::Test {
  // Every test in this suite starts with exact matching switched on and ends with the published
  // defaults back in place.
  void SetUp() override { update::UseExactMatching(); }
  void TearDown() override { update::UsePublishedDefaults(); }
};

// results holds one flag per hunk. A case applies only when every hunk succeeds, and merged is
// checked only then.
struct PatchCase {
  std::string name;
  std::string oldText, updatedText, modifiedText;
  bool applies;
  std::string merged;  // when it applies
};

using PatchTest = ExactMatching;

TEST_F(PatchTest, VendorChangeAppliedToTheUsersText) {
  const std::string old = "<conf>\n  <port>8080</port>\n  <host>localhost</host>\n  <log>info</log>\n</conf>\n";
  const std::string upd = "<conf>\n  <port>9443</port>\n  <host>localhost</host>\n  <log>info</log>\n</conf>\n";
  // Under exact matching, a hunk lands only where its whole context still stands at the same
  // offset. A same-length edit before the change keeps that offset, so it applies. An inserted
  // line shifts the offset, and an edit inside the context breaks it, so both fail.
  const std::vector<PatchCase> cases{
      {"user's edit after the change", old, upd,
       "<conf>\n  <port>8080</port>\n  <host>localhost</host>\n  <log>debug</log>\n</conf>\n", true,
       "<conf>\n  <port>9443</port>\n  <host>localhost</host>\n  <log>debug</log>\n</conf>\n"},
      {"user's edit of the same length before the change", "A=1\n" + old, "A=1\n" + upd, "A=2\n" + old, true,
       "A=2\n" + upd},
      {"user's edit in the change's context", old, upd,
       "<conf>\n  <port>8081</port>\n  <host>localhost</host>\n  <log>info</log>\n</conf>\n", false, ""},
      {"user's edit shifts the change's place", old, upd, "<!-- mine -->\n" + old, false, ""},
      {"unchanged user file", old, upd, old, true, upd},
      {"equal old and updated", old, old, "anything the user wrote", true, "anything the user wrote"},
      {"multibyte characters counted as characters", "caf\xc3\xa9 = 1\nname = x\nend\n",
       "caf\xc3\xa9 = 1\nname = y\nend\n", "caf\xc3\xa9 = 1\nname = x\nend\n# \xe2\x82\xac\n", true,
       "caf\xc3\xa9 = 1\nname = y\nend\n# \xe2\x82\xac\n"},
      {"user's addition right after a change at the end", "k=v\nname = x\n", "k=v\nname = y\n",
       "k=v\nname = x\nmore\n", false, ""},
  };
  for (const auto& c : cases) {
    const std::string patch = update::createPatch(c.oldText, c.updatedText);
    auto [merged, results] = update::applyPatch(patch, c.modifiedText);
    bool all = true;
    for (bool r : results) all = all && r;
    EXPECT_EQ(all, c.applies) << c.name << "\n" << patch;
    if (c.applies) {
      EXPECT_EQ(merged, c.merged) << c.name;
    }
  }
}

TEST_F(PatchTest, PatchTextIsThePublishedForm) {
  // "abc" to "abd": the hunk starts at position 1 and spans three characters. It keeps the context
  // "ab", deletes "c" and inserts "d". Equal texts produce no patch text at all.
  EXPECT_EQ(update::createPatch("abc", "abd"), "@@ -1,3 +1,3 @@\n ab\n-c\n+d\n");
  EXPECT_EQ(update::createPatch("same", "same"), "");
  // Character mode: only the changed character is edited, its context grown
  // until unique (the published library gives the same text).
  EXPECT_EQ(update::createPatch("line one\nline two\n", "line one\nline tw0\n"),
            "@@ -9,10 +9,10 @@\n %0Aline tw\n-o\n+0\n %0A\n");
}

TEST_F(PatchTest, LatinOneBytesOutsideTheChangeStayExactly) {
  // Latin-1 text: not valid UTF-8. Decoding it as UTF-8 would replace the
  // accented bytes; byte mode keeps every byte the patch does not touch.
  const std::string old = "nom=Ren\xe9\nville=Z\xfcrich\nport=80\n";
  const std::string upd = "nom=Ren\xe9\nville=Z\xfcrich\nport=443\n";
  const std::string mod = "nom=Ren\xe9\xe9\nville=Z\xfcrich\nport=80\n";
  // For these three texts, none of which is valid UTF-8, the encoding chosen is Bytes. The same
  // encoding must then be passed to both createPatch and applyPatch.
  const dmp::Encoding enc = dmp::EncodingFor({old, upd, mod});
  EXPECT_EQ(enc, dmp::Encoding::Bytes);
  auto [merged, results] = update::applyPatch(update::createPatch(old, upd, enc), mod, enc);
  // The extra byte in the user's name moves the port line one byte later, and under exact matching
  // the hunk no longer lands. Applied to the unchanged old text, the patch reproduces the updated
  // text exactly.
  EXPECT_EQ(results, std::vector<bool>{false}) << "the user's longer name shifts the change";
  auto [merged2, results2] = update::applyPatch(update::createPatch(old, upd, enc), old, enc);
  EXPECT_EQ(results2, std::vector<bool>{true});
  EXPECT_EQ(merged2, upd);
}

TEST_F(PatchTest, UnparsablePatchEndsTheRun) {
  // A patch text that cannot be parsed ends the run with status 1 and the parser's reason.
  const Outcome o = run([] { update::applyPatch("@@ nonsense @@\n", "text"); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.rfind("orvex-update: unable to apply patch reason: ", 0), 0u) << o.err;
}

TEST(DmpSettings, PublishedDefaultsUntilExactMatchingIsSwitchedOn) {
  update::UsePublishedDefaults();
  EXPECT_EQ(update::dmpSettings.MatchThreshold, 0.5);
  EXPECT_EQ(update::dmpSettings.MatchDistance, 1000);
  EXPECT_EQ(update::dmpSettings.PatchDeleteThreshold, 0.5);
  // The user's text has an extra first line, which moves the change. Under the published defaults
  // the hunk is still found nearby and applies. Under exact matching, with zero threshold and
  // distance, the same patch fails.
  const std::string old = "alpha\nbeta\ngamma\n", upd = "alpha\nBETA\ngamma\n", mod = "zero\nalpha\nbeta\ngamma\n";
  EXPECT_EQ(update::applyPatch(update::createPatch(old, upd), mod).second, std::vector<bool>{true});
  update::UseExactMatching();
  EXPECT_EQ(update::dmpSettings.MatchThreshold, 0.0);
  EXPECT_EQ(update::dmpSettings.MatchDistance, 0);
  EXPECT_EQ(update::dmpSettings.PatchDeleteThreshold, 0.0);
  EXPECT_EQ(update::dmpSettings.PatchMargin, 4);
  EXPECT_EQ(update::dmpSettings.MatchMaxBits, 32);
  EXPECT_EQ(update::dmpSettings.DiffTimeout, 1.0);
  EXPECT_EQ(update::applyPatch(update::createPatch(old, upd), mod).second, std::vector<bool>{false});
  update::UsePublishedDefaults();
}

// Previous distribution, updated distribution and working product side by side.
struct Trees : ExactMatching {
  Workspace ws;
  std::string oldDir, updDir, work;
  update::FailedUpdate record;

  // The three trees sit side by side under the workspace root. The updated distribution is the
  // only one the engine reads from here, apart from the working product.
  void SetUp() override {
    ExactMatching::SetUp();
    oldDir = ws.root + "/previous";
    updDir = ws.root + "/updated";
    work = ws.root + "/work";
    fs::create_directories(work);
    update::oldProduct = oldDir;
    update::updatedProduct = updDir;
    update::productName = "talvek";
  }
  // An empty old or working content means that file is not written, which is how a missing
  // previous version or a missing working file is modelled. The updated file is always written.
  void put(const std::string& f, const std::string& o, const std::string& u, const std::string& m) {
    if (!o.empty()) write(oldDir + "/" + f, o);
    write(updDir + "/" + f, u);
    if (!m.empty()) write(work + "/" + f, m);
  }
  // record collects conflicts across calls. isWar and pathToWar mark the file as an entry of the
  // archive at that path.
  Outcome merge(const std::string& f, bool isWar = false, const std::string& pathToWar = "") {
    return run([&] { update::updateTextFiles(work, f, record, isWar, pathToWar); });
  }
};

TEST_F(Trees, CleanMergeRewritesTheFileAndListsIt) {
  // The vendor changes line b and the user changes line h, far enough apart that the hunk's
  // context is untouched and the merge holds both.
  put("conf/a.xml", "a\nb\nc\nd\ne\nf\ng\nh\n", "a\nB\nc\nd\ne\nf\ng\nh\n", "a\nb\nc\nd\ne\nf\ng\nH\n");
  ::chmod((work + "/conf/a.xml").c_str(), 0600);
  const Outcome o = merge("conf/a.xml");
  ASSERT_FALSE(o.exited) << o.err;
  EXPECT_EQ(read(work + "/conf/a.xml"), "a\nB\nc\nd\ne\nf\ng\nH\n");
  EXPECT_EQ(fixture::permOf(work + "/conf/a.xml"), 0600u) << "rewriting keeps the file's own mode";
  EXPECT_EQ(update::mergeSuccessFileList, std::vector<std::string>{work + "/conf/a.xml"});
  EXPECT_TRUE(record.PatchFileMap.empty());
  EXPECT_FALSE(lexists(work + "/conf/a.xml.old"));
}

TEST_F(Trees, ConflictLeavesTheUsersFileAndWritesSideFiles) {
  utils::EnableVerboseMode();
  // Both sides edit the port line. The user's file is left as it was, and the old and updated
  // texts are written beside it. The final side file is only named in the record, not created.
  put("conf/a.xml", "port=8080\nhost=x\n", "port=9443\nhost=x\n", "port=8081\nhost=x\n");
  const Outcome o = merge("conf/a.xml");
  ASSERT_FALSE(o.exited) << o.err;
  EXPECT_EQ(read(work + "/conf/a.xml"), "port=8081\nhost=x\n");
  EXPECT_EQ(read(work + "/conf/a.xml.old"), "port=8080\nhost=x\n");
  EXPECT_EQ(read(work + "/conf/a.xml.updated"), "port=9443\nhost=x\n");
  EXPECT_FALSE(lexists(work + "/conf/a.xml.final"));
  ASSERT_EQ(record.PatchFileMap.size(), 1u);
  EXPECT_EQ(record.PatchFileMap["conf/a.xml"],
            (update::patchFile{work + "/conf/a.xml.old", work + "/conf/a.xml.updated", work + "/conf/a.xml.final"}));
  EXPECT_TRUE(update::mergeSuccessFileList.empty());
  EXPECT_TRUE(update::failedWar.empty());
  EXPECT_EQ(o.err, "Updating text file file conf/a.xml:\nModified file: " + work + "/conf/a.xml\nOld file: " + oldDir +
                       "/conf/a.xml\nUpdated file: " + updDir + "/conf/a.xml\n\n");
}

TEST_F(Trees, NoPreviousVersionTakesTheWorkingFileAsOld) {
  // With no previous version, the working file counts as old. The patch from "<user/>" to
  // "<vendor/>" then replaces the text outright, and this still counts as a merge.
  put("conf/new.xml", "", "<vendor/>\n", "<user/>\n");
  const Outcome o = merge("conf/new.xml");
  ASSERT_FALSE(o.exited) << o.err;
  EXPECT_EQ(read(work + "/conf/new.xml"), "<vendor/>\n");
  EXPECT_EQ(update::mergeSuccessFileList.size(), 1u);
}

TEST_F(Trees, EqualOldAndUpdatedWritesTheFileBackUnchanged) {
  // Equal old and updated texts give an empty patch. The user's file is written back unchanged and
  // still listed as merged.
  put("a.txt", "same\n", "same\n", "user's own\n");
  ASSERT_FALSE(merge("a.txt").exited);
  EXPECT_EQ(read(work + "/a.txt"), "user's own\n");
  EXPECT_EQ(update::mergeSuccessFileList.size(), 1u);
}

TEST_F(Trees, LatinOneFileKeepsItsBytes) {
  // All three texts are Latin-1, so the merge works in bytes. The port change applies and the
  // user's added line is kept, byte for byte.
  put("conf/fr.properties", "nom=Ren\xe9\nport=80\nville=Z\xfcrich\n", "nom=Ren\xe9\nport=443\nville=Z\xfcrich\n",
      "nom=Ren\xe9\nport=80\nville=Z\xfcrich\n# \xe0 moi\n");
  ASSERT_FALSE(merge("conf/fr.properties").exited);
  EXPECT_EQ(read(work + "/conf/fr.properties"), "nom=Ren\xe9\nport=443\nville=Z\xfcrich\n# \xe0 moi\n");
}

TEST_F(Trees, OnlyTheUsersFileIsNotUtf8) {
  // Only the working file holds a non-UTF-8 byte. It replaces one byte with one byte, so offsets
  // stay put, and the port hunk still lands.
  put("conf/x.txt", "k=v\nport=80\n", "k=v\nport=443\n", "k=\xe9\nport=80\n");
  ASSERT_FALSE(merge("conf/x.txt").exited);
  EXPECT_EQ(read(work + "/conf/x.txt"), "k=\xe9\nport=443\n");
}

TEST_F(Trees, MissingWorkingFile) {
  put("conf/gone.xml", "<a/>", "<b/>", "");
  utils::EnableVerboseMode();
  // With productName "orvexmx", a missing working file is skipped with a verbose note and no
  // record entry. With "talvek", reading it fails and the run ends with status 1.
  update::productName = "orvexmx";
  Outcome o = merge("conf/gone.xml");
  EXPECT_FALSE(o.exited);
  EXPECT_EQ(o.err, "Updating text file file conf/gone.xml:\nModified file " + work +
                       "/conf/gone.xml does not exist in product. Skipping.\n");
  EXPECT_TRUE(record.PatchFileMap.empty());

  update::productName = "talvek";
  o = merge("conf/gone.xml");
  EXPECT_EQ(o.status, 1);
  // Only the first 60 characters of the expected line are searched for, so the system's reason
  // text after them is not compared.
  EXPECT_NE(o.err.find(exitLine("unable to read file '" + work + "/conf/gone.xml' reason: ").substr(0, 60)),
            std::string::npos)
      << o.err;
}

TEST_F(Trees, ArchiveEntryConflictMarksTheArchive) {
  put("webapps/shop/index.jsp", "<p>1</p>", "<p>2</p>", "<p>mine</p>");
  // A conflict in an archive entry adds the archive's normalised identity, without the leading
  // slash, to failedWar. The record keeps the path exactly as it was passed in.
  ASSERT_FALSE(merge("/webapps/shop/index.jsp", true, "/webapps/shop").exited);
  EXPECT_EQ(update::failedWar, std::vector<std::string>{"webapps/shop"});
  EXPECT_EQ(record.PatchFileMap.count("/webapps/shop/index.jsp"), 1u);
  EXPECT_TRUE(lexists(work + "/webapps/shop/index.jsp.old"));
}

// Files over 1 MiB that the user left alone are replaced without a diff.
TEST_F(Trees, LargeFilesFollowTheSizeRule) {
  const std::string big(1048577, 'x');
  struct Case {
    std::string name;
    size_t oldSize, updSize, modSize;
    bool userEdited;
    bool merges;
  };
  // checkIfPatchApply returns false, meaning replace without a diff, only when all three files
  // exceed 1 MiB (1048576 bytes) and the working file equals the old one. A file of exactly
  // 1048576 bytes is not large, so it merges. Setting mod[10] to 'E' is the user's edit.
  const std::vector<Case> cases{
      {"all large, unchanged by the user", 1048577, 1048577, 1048577, false, false},
      {"all large, edited by the user", 1048577, 1048577, 1048577, true, true},
      {"the working file exactly 1 MiB", 1048577, 1048577, 1048576, false, true},
      {"the old file small", 100, 1048577, 1048577, false, true},
      {"the updated file small", 1048577, 100, 1048577, false, true},
  };
  for (const auto& c : cases) {
    std::string old(c.oldSize, 'o'), upd(c.updSize, 'u');
    // When the sizes match, mod starts as a copy of old, so an unedited case has identical
    // content. Otherwise it is a fresh run of 'o' bytes of the given length.
    std::string mod = c.modSize == c.oldSize ? old : std::string(c.modSize, 'o');
    if (c.userEdited) mod[10] = 'E';
    write(oldDir + "/big.txt", old);
    write(updDir + "/big.txt", upd);
    write(work + "/big.txt", mod);
    EXPECT_EQ(update::checkIfPatchApply(work + "/big.txt", oldDir + "/big.txt", updDir + "/big.txt"), c.merges)
        << c.name;
  }
  // Replacement: all three large, working file equal to the old one.
  write(oldDir + "/big.txt", big);
  // The working file equals the old one and all three are large, so the updated file is copied
  // over. It is not listed as a merge, and its size is 1048577 plus the four bytes of "tail",
  // 1048581.
  write(updDir + "/big.txt", big + "tail");
  write(work + "/big.txt", big);
  update::mergeSuccessFileList.clear();
  ASSERT_FALSE(merge("big.txt").exited);
  EXPECT_EQ(read(work + "/big.txt"), big + "tail");
  EXPECT_TRUE(update::mergeSuccessFileList.empty()) << "a replacement is no merge";
  EXPECT_EQ(update::getFileSize(work + "/big.txt"), 1048581);
}

TEST_F(Trees, FileSizeOfMissingFileEndsTheRun) {
  // A path that cannot be read ends the run with status 1 instead of returning a size.
  const Outcome o = run([&] { update::getFileSize(work + "/none"); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.rfind("orvex-update: unable to get file stats reason: ", 0), 0u) << o.err;
}

TEST(WarIdentity, OneSpellingForEveryForm) {
  // Leading slashes, "./" segments, doubled slashes and a trailing slash all reduce to the same
  // identity, so one archive is recorded once whatever spelling reaches the merge.
  for (const char* form : {"/webapps/shop", "webapps/shop", "webapps//shop/", "/./webapps/shop", "//webapps/shop"})
    EXPECT_EQ(update::WarIdentity(form), "webapps/shop") << form;
}

}  // namespace
