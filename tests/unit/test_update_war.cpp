// Web archives merged entry by entry: analysis of the vendor's two copies,
// the merge into the working product's unpacked directory, and the packing back.
#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <string>
#include <vector>

#include "config/layout.h"
#include "engine_fixture.h"
#include "update/conflicts.h"
#include "update/engine.h"
#include "update/merge.h"
#include "update/textmerge.h"
#include "update/war.h"

using namespace enginefx;

namespace {

using Tree = std::map<std::string, std::string>;

// Every entry of an archive with its content (directories end in "/").
Tree readZip(const std::string& path) {
  Tree out;
  int err = 0;
  // The archive is opened read-only. A failed open is recorded by EXPECT_NE, and an empty tree is
  // returned so the test can still report its other mismatches.
  zip_t* za = zip_open(path.c_str(), ZIP_RDONLY, &err);
  EXPECT_NE(za, nullptr) << path;
  if (!za) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(za, 0); ++i) {
    zip_stat_t st;
    zip_stat_index(za, zip_uint64_t(i), 0, &st);
    // The buffer is sized from the entry's stat. Directory entries have size 0 and map to "". An
    // entry that cannot be opened stays as zero bytes of its stated size.
    std::string content(st.size, '\0');
    if (zip_file_t* f = zip_fopen_index(za, zip_uint64_t(i), 0)) {
      zip_fread(f, content.data(), st.size);
      zip_fclose(f);
    }
    out[st.name] = content;
  }
  zip_close(za);
  return out;
}

std::vector<Entry> entries(const Tree& files) {
  std::vector<Entry> out;
  // Entries come out in the map's key order, so every archive the fixture builds lists its entries
  // sorted by name.
  for (const auto& [name, content] : files) out.push_back({name, content});
  return out;
}

const std::string webXmlOld =
    "<web-app>\n  <display-name>Shop</display-name>\n  <session-timeout>30</session-timeout>\n"
    "  <servlet>main</servlet>\n  <welcome>index.jsp</welcome>\n</web-app>\n";
// It differs from webXmlOld only in session-timeout (30 to 60). webXmlUser differs only in the
// welcome page. The two edits sit on different lines, so a three-way merge keeps both, as
// mergedWebXml shows.
const std::string webXmlNew =
    "<web-app>\n  <display-name>Shop</display-name>\n  <session-timeout>60</session-timeout>\n"
    "  <servlet>main</servlet>\n  <welcome>index.jsp</welcome>\n</web-app>\n";
const std::string webXmlUser =
    "<web-app>\n  <display-name>Shop</display-name>\n  <session-timeout>30</session-timeout>\n"
    "  <servlet>main</servlet>\n  <welcome>home.jsp</welcome>\n</web-app>\n";

const Tree oldWar{
    {"META-INF/maven/g/a/pom.properties", "version=1\n"},
    {"META-INF/maven/g/a/pom.xml", "<project>1</project>\n"},
    {"META-INF/war-tracker", "tracked\n"},
    {"WEB-INF/web.xml", webXmlOld},
    {"gone.html", "<p>bye</p>\n"},
    {"img/logo.png", "\x89PNG\r\n\x1a\n1"},
    {"index.jsp", "<h1>Welcome</h1>\n<p>Shop</p>\n<footer>v1</footer>\n"},
    {"js/app.js", "var a = 1;\n"},
};
// Against oldWar: gone.html is removed and new.css is added. js/app.js and META-INF/war-tracker
// are identical. Every other entry changed.
const Tree updatedWar{
    {"META-INF/maven/g/a/pom.properties", "version=2\n"},
    {"META-INF/maven/g/a/pom.xml", "<project>2</project>\n"},
    {"META-INF/war-tracker", "tracked\n"},
    {"WEB-INF/web.xml", webXmlNew},
    {"img/logo.png", "\x89PNG\r\n\x1a\n2"},
    {"index.jsp", "<h1>Welcome!</h1>\n<p>Shop</p>\n<footer>v1</footer>\n"},
    {"js/app.js", "var a = 1;\n"},
    {"new.css", "body{}\n"},
};

// A product with webapps/shop.war at the previous level, the two
// distributions beside it, and the change set naming the archive.
struct WarMerge : testing::Test {
  Workspace ws;
  // work is the active product. archive is its shop.war, and dir is the unpacked directory: the
  // archive path without ".war".
  std::string work, archive, dir;

  void SetUp() override {
    // These engine globals persist across calls. The working product's archive starts as a copy of
    // the old distribution's. updatedWarFiles names it relative to the product root, with no
    // leading slash.
    update::oldProduct = config::PreviousDist(config::inPlaceConfig);
    update::updatedProduct = ws.dist;
    update::productName = "talvek";
    work = ws.active;
    archive = work + "/webapps/shop.war";
    dir = work + "/webapps/shop";
    makeZip(update::oldProduct + "/webapps/shop.war", entries(oldWar));
    makeZip(update::updatedProduct + "/webapps/shop.war", entries(updatedWar));
    makeZip(archive, entries(oldWar));
    update::updatedWarFiles = {"webapps/shop.war"};
  }
  // Restores the published defaults so the globals set in SetUp do not carry into the next test.
  void TearDown() override { update::UsePublishedDefaults(); }

  Outcome mergeAll() {
    // Analysis runs first because it fills the change lists (removedFiles, addedFiles,
    // warUpdateFiles) that this file checks before any merge.
    return run([&] {
      update::analyseWarFiles(work);
      update::applyChanges(-1, 0, work);
    });
  }
};

TEST_F(WarMerge, AnalysisSortsEntriesIntoTheChangeSet) {
  utils::EnableVerboseMode();
  const Outcome o = run([&] { update::analyseWarFiles(work); });
  ASSERT_FALSE(o.exited) << o.err;
  // Removed paths carry a leading "/" while added paths do not. The test pins both forms as
  // produced.
  EXPECT_EQ(update::removedFiles, std::vector<std::string>{"/webapps/shop/gone.html"});
  EXPECT_EQ(update::addedFiles, std::vector<std::string>{"webapps/shop/new.css"});
  struct Want {
    std::string file;
    bool text;
  };
  // Only changed entries appear, in name order. app.js and war-tracker are absent because both
  // copies match. The pom files are changed but not text, per the maven rule in WarTextRule.
  const std::vector<Want> want{{"/webapps/shop/META-INF/maven/g/a/pom.properties", false},
                               {"/webapps/shop/META-INF/maven/g/a/pom.xml", false},
                               {"/webapps/shop/WEB-INF/web.xml", true},
                               {"/webapps/shop/img/logo.png", false},
                               {"/webapps/shop/index.jsp", true}};
  ASSERT_EQ(update::warUpdateFiles.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(update::warUpdateFiles[i].pathToWar, "/webapps/shop");
    EXPECT_EQ(update::warUpdateFiles[i].pathToFile, want[i].file);
    EXPECT_EQ(update::warUpdateFiles[i].isDiffMatch, want[i].text) << want[i].file;
  }
  // Verbose analysis prints each entry as "{war path, file path, text flag}".
  EXPECT_NE(o.err.find("{/webapps/shop /webapps/shop/WEB-INF/web.xml true}\n"), std::string::npos) << o.err;
  // The three copies lie unpacked beside their archives and stay there.
  EXPECT_EQ(read(dir + "/WEB-INF/web.xml"), webXmlOld);
  EXPECT_EQ(read(update::updatedProduct + "/webapps/shop/new.css"), "body{}\n");
  EXPECT_EQ(read(update::oldProduct + "/webapps/shop/gone.html"), "<p>bye</p>\n");
}

TEST(WarTextRule, SuffixesDecide) {
  struct Case {
    const char* entry;
    bool text;
  };
  // Suffixes match whole and case-sensitively. ".json" and ".htm" are refused despite sharing a
  // start with ".js" and ".html", and "/A.XML" is refused. pom.xml and pom.properties under maven
  // folders are refused even though they end in text suffixes.
  const Case cases[] = {{"/a.jag", true},           {"/a.js", true},          {"/a.jsp", true},
                        {"/WEB-INF/web.xml", true}, {"/a.css", true},         {"/a.html", true},
                        {"/a.properties", true},    {"/m/pom.xml", false},    {"/m/pom.properties", false},
                        {"/A.XML", false},          {"/a.class", false},      {"/a.png", false},
                        {"/a.json", false},         {"/a.htm", false}};
  for (const auto& c : cases) EXPECT_EQ(update::isTextWarEntry(c.entry), c.text) << c.entry;
}

TEST_F(WarMerge, EntriesMergedAndArchivePackedFromTheUsersDirectory) {
  // An application server has unpacked the archive already, and the user
  // edited files there: that directory is used as it is.
  for (const auto& [name, content] : oldWar) write(dir + "/" + name, content);
  // The user edits only the welcome line, and the vendor edits only the session timeout, so
  // web.xml merges without conflict.
  write(dir + "/WEB-INF/web.xml", webXmlUser);
  // A file that exists only in the user's directory is expected to be packed into the archive.
  write(dir + "/mine.txt", "user only\n");
  utils::EnableVerboseMode();
  const Outcome o = mergeAll();
  ASSERT_FALSE(o.exited) << o.err;
  EXPECT_EQ(o.out, "Merging files...\nSuccessfully completed merging files.\n");
  const std::string mergedWebXml =
      "<web-app>\n  <display-name>Shop</display-name>\n  <session-timeout>60</session-timeout>\n"
      "  <servlet>main</servlet>\n  <welcome>home.jsp</welcome>\n</web-app>\n";
  // Packing writes an explicit entry for every folder. It leaves out war-tracker, drops the
  // removed gone.html, and takes both the added new.css and the user's mine.txt.
  EXPECT_EQ(readZip(archive), (Tree{{"META-INF/", ""},
                                    {"META-INF/maven/", ""},
                                    {"META-INF/maven/g/", ""},
                                    {"META-INF/maven/g/a/", ""},
                                    {"META-INF/maven/g/a/pom.properties", "version=2\n"},
                                    {"META-INF/maven/g/a/pom.xml", "<project>2</project>\n"},
                                    {"WEB-INF/", ""},
                                    {"WEB-INF/web.xml", mergedWebXml},
                                    {"img/", ""},
                                    {"img/logo.png", "\x89PNG\r\n\x1a\n2"},
                                    {"index.jsp", "<h1>Welcome!</h1>\n<p>Shop</p>\n<footer>v1</footer>\n"},
                                    {"js/", ""},
                                    {"js/app.js", "var a = 1;\n"},
                                    {"mine.txt", "user only\n"},
                                    {"new.css", "body{}\n"}}));
  // The unpacked directory stays, with the tracker file the archive leaves out.
  EXPECT_EQ(read(dir + "/META-INF/war-tracker"), "tracked\n");
  EXPECT_FALSE(lexists(dir + "/gone.html"));
  // With every entry merged cleanly, no conflicts file is written.
  EXPECT_FALSE(lexists(config::ConflictsFile(config::inPlaceConfig)));
  // The doubled "file" is part of the logged text, as the engine prints it.
  EXPECT_NE(o.err.find("Updating war file file /webapps/shop/img/logo.png\n"), std::string::npos);
  EXPECT_NE(o.err.find("Removing file " + dir + "/gone.html\n"), std::string::npos);
  EXPECT_NE(o.err.find("Adding file " + dir + "/new.css\n"), std::string::npos);
}

TEST_F(WarMerge, ConflictingEntryKeepsTheArchiveAsItWas) {
  for (const auto& [name, content] : oldWar) write(dir + "/" + name, content);
  // The user changes the same first line the vendor changed, so index.jsp conflicts.
  write(dir + "/index.jsp", "<h1>Hello</h1>\n<p>Shop</p>\n<footer>v1</footer>\n");
  const std::string before = read(archive);
  utils::EnableVerboseMode();
  const Outcome o = mergeAll();
  ASSERT_FALSE(o.exited) << o.err;
  // Any conflict in the directory stops packing, so the archive bytes stay as they were.
  EXPECT_EQ(read(archive), before) << "a conflicted archive is not packed";
  EXPECT_EQ(read(dir + "/index.jsp"), "<h1>Hello</h1>\n<p>Shop</p>\n<footer>v1</footer>\n");
  // The conflicted file keeps the user's text, and the old and updated copies are written beside
  // it with ".old" and ".updated" suffixes.
  EXPECT_EQ(read(dir + "/index.jsp.old"), oldWar.at("index.jsp"));
  EXPECT_EQ(read(dir + "/index.jsp.updated"), updatedWar.at("index.jsp"));
  // Other entries were merged into the directory all the same.
  EXPECT_EQ(read(dir + "/WEB-INF/web.xml"), webXmlNew);
  EXPECT_NE(o.err.find("unable to archive file " + dir + " due to conflicts\n"), std::string::npos) << o.err;

  // The conflicts file lists the archive under FailedWar. PatchFileMap is keyed by the entry path
  // from the product root and holds the old, updated and final paths.
  const update::FailedUpdate record = update::LoadConfigFile(config::ConflictsFile(config::inPlaceConfig));
  EXPECT_EQ(record.FailedWar, std::vector<std::string>{archive});
  ASSERT_EQ(record.PatchFileMap.size(), 1u);
  EXPECT_EQ(record.PatchFileMap.at("/webapps/shop/index.jsp"),
            (update::patchFile{dir + "/index.jsp.old", dir + "/index.jsp.updated", dir + "/index.jsp.final"}));
  EXPECT_NE(o.out.find("\n" + dir + "/index.jsp\n\nConflicts are found"), std::string::npos) << o.out;

  // The --continue run packs it once the user has resolved the entry.
  write(dir + "/index.jsp", "<h1>Hello!</h1>\n<p>Shop</p>\n<footer>v1</footer>\n");
  // RepackWar packs the directory once the user has resolved the conflict. war-tracker is again
  // left out.
  const Outcome again = run([&] { update::RepackWar(archive, work); });
  ASSERT_FALSE(again.exited) << again.err;
  const Tree packed = readZip(archive);
  EXPECT_EQ(packed.at("index.jsp"), "<h1>Hello!</h1>\n<p>Shop</p>\n<footer>v1</footer>\n");
  EXPECT_EQ(packed.count("META-INF/war-tracker"), 0u);
}

TEST_F(WarMerge, ArchiveOnlyIsUnpackedBesideItAndPackedBack) {
  // No unpacked directory exists, so the engine unpacks the archive beside itself, merges, packs
  // it back, and leaves the directory in place.
  const Outcome o = mergeAll();
  ASSERT_FALSE(o.exited) << o.err;
  const Tree packed = readZip(archive);
  EXPECT_EQ(packed.at("WEB-INF/web.xml"), webXmlNew);
  EXPECT_EQ(packed.count("META-INF/war-tracker"), 0u);
  EXPECT_EQ(packed.count("gone.html"), 0u);
  EXPECT_EQ(packed.at("new.css"), "body{}\n");
  EXPECT_TRUE(lexists(dir + "/WEB-INF/web.xml"));
}

TEST_F(WarMerge, ArchiveMissingFromTheProduct) {
  // The vendor only adds an entry, so the packing step is the first to miss the archive.
  makeZip(update::updatedProduct + "/webapps/shop.war", entries([] {
            Tree t = oldWar;
            t["extra.txt"] = "x\n";
            return t;
          }()));
  fs::remove(archive);
  utils::EnableVerboseMode();
  // With this product name, a missing archive is only logged and skipped, so nothing is recreated.
  update::productName = "orvexmx";
  Outcome o = mergeAll();
  ASSERT_FALSE(o.exited) << o.err;
  EXPECT_NE(o.err.find("Modified file " + archive + " does not exist in product. Skipping.\n"), std::string::npos);
  EXPECT_FALSE(lexists(archive));

  // Resetting the engine state and calling SetUp again rebuilds the globals and recreates the
  // archive, which is then removed again for the second half.
  update::ResetEngineState();
  SetUp();
  fs::remove(archive);
  update::productName = "talvek";
  makeZip(update::updatedProduct + "/webapps/shop.war", entries([] {
            Tree t = oldWar;
            t["extra.txt"] = "x\n";
            return t;
          }()));
  o = mergeAll();
  // With the talvek product name, the same missing archive makes the engine fail to delete it and
  // end the run with status 1.
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("orvex-update: unable to delete file. " + archive + " reason: "), std::string::npos) << o.err;
}

TEST_F(WarMerge, ArchiveNamedOnlyDotWarIsReplacedWhole) {
  // Its directory would be the folder holding it: never unpacked or packed.
  makeZip(update::oldProduct + "/webapps/.war", entries(oldWar));
  makeZip(update::updatedProduct + "/webapps/.war", entries(updatedWar));
  makeZip(work + "/webapps/.war", entries(oldWar));
  update::updatedWarFiles = {"webapps/.war"};
  const Outcome o = mergeAll();
  ASSERT_FALSE(o.exited) << o.err;
  // The archive is moved to the binary list and gets no war entries. It is copied whole from the
  // updated distribution, and nothing is unpacked into webapps.
  EXPECT_EQ(update::updatedBinaryFiles, std::vector<std::string>{"webapps/.war"});
  EXPECT_TRUE(update::warUpdateFiles.empty());
  EXPECT_EQ(read(work + "/webapps/.war"), read(update::updatedProduct + "/webapps/.war"));
  EXPECT_FALSE(lexists(work + "/webapps/WEB-INF"));
}

TEST_F(WarMerge, RepackRefusesAnArchiveWithoutItsDirectory) {
  const std::string before = read(archive);
  const Outcome o = run([&] { update::RepackWar(archive, work); });
  EXPECT_EQ(o.status, 1);
  // Without the unpacked directory, RepackWar ends with status 1 and leaves the archive bytes
  // untouched.
  EXPECT_EQ(o.err, exitLine("unable to unzip file reason: '" + dir + "' is no unpacked web archive directory"));
  EXPECT_EQ(read(archive), before);
}

}  // namespace
