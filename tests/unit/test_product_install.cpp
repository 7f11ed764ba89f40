/*
 * Exercises the installation of unpacked updates into a working distribution, one update at a
 * time. A single summary is shared across calls and accumulates added, updated, removed and
 * text-file records. The Build helper numbers each update it creates, lays its files under a
 * per-update home directory and points the summary's backup directory into the active area, so
 * each apply sees what earlier ones did. The tests cover how entries move between the lists,
 * backups of the distribution's original copies, and the text sniffing and library-name lookup
 * helpers. They also cover runs that must exit before touching anything: missing or unreadable
 * update files, paths leaving the distribution, and symbolic links.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "config/settings.h"
#include "engine_fixture.h"
#include "product/install.h"

using namespace enginefx;

namespace {

// A working distribution and the unpacked updates applied to it.
struct Build {
  // Supplies the root, dist, active and home paths used below.
  Workspace ws;
  // Carried across every apply call, so later updates see what earlier ones recorded; this is what
  // lets the cross-update rules, such as added-then-modified, be tested.
  product::UpdateSummary summary;
  // Numbers updates from 1 and also names each update's directory, so two updates of one Build
  // never share a base directory.
  int count = 0;

  // The backup location must be set before the first apply, since originals of modified
  // distribution files are copied there.
  Build() { summary.BackupConfFDir = ws.active + "/updates/backup-config-dir"; }

  std::string backup() const { return summary.BackupConfFDir; }

  // An update whose talvek.home holds files; lists as given.
  product::UpdateDescriptor update(const std::map<std::string, std::string>& files,
                                   std::vector<std::string> added, std::vector<std::string> modified,
                                   std::vector<std::string> removed) {
    product::UpdateDescriptor d;
    // Numbers are made by plain prefixing: the first update is 0001, a tenth would be 00010.
    d.UpdateNumber = "000" + std::to_string(++count);
    // Example: the second update of a Build lives at root/u2/talvek.home.
    d.UpdateBaseDir = ws.root + "/u" + std::to_string(count) + "/talvek.home";
    fs::create_directories(d.UpdateBaseDir);
    // Files are written whether or not they appear in the lists, so a test can stage unlisted
    // content; a listed file is absent only when it is left out here.
    for (const auto& [path, content] : files) write(d.UpdateBaseDir + "/" + path, content);
    d.addedFiles = std::move(added);
    d.updatedFiles = std::move(modified);
    d.removedFiles = std::move(removed);
    return d;
  }

  // Calls the three-argument form; the consuming test below passes the extra flag explicitly.
  void apply(const product::UpdateDescriptor& d) { product::InstallUpdateMini(d, summary, ws.dist); }
};

using Paths = std::vector<std::string>;

TEST(InstallUpdate, EmptyListsChangeNothing) {
  Build b;
  write(b.ws.dist + "/conf/a.xml", "<a/>");
  const auto d = b.update({{"conf/a.xml", "<b/>"}}, {}, {}, {});
  // The snapshot covers the whole root, update directories included, so a write anywhere would
  // show.
  const auto before = snapshot(b.ws.root);
  b.apply(d);
  EXPECT_EQ(snapshot(b.ws.root), before);
  // With all three lists empty, the staged conf/a.xml is ignored and no list in the summary gets
  // an entry.
  EXPECT_TRUE(b.summary.AddedFiles.empty() && b.summary.UpdatedFiles.empty() && b.summary.RemovedFiles.empty());
}

TEST(InstallUpdate, AddedThenModifiedStaysAnAddedFile) {
  Build b;
  b.apply(b.update({{"conf/a.xml", "<v1/>"}}, {"conf/a.xml"}, {}, {}));
  // The second update modifies a file the first one added. The summary keeps it only under added
  // and writes no backup, since the distribution never had an original to save.
  b.apply(b.update({{"conf/a.xml", "<v2/>"}}, {}, {"conf/a.xml"}, {}));

  EXPECT_EQ(read(b.ws.dist + "/conf/a.xml"), "<v2/>");
  EXPECT_EQ(b.summary.AddedFiles, Paths{"conf/a.xml"});
  EXPECT_TRUE(b.summary.UpdatedFiles.empty());
  EXPECT_FALSE(lexists(b.backup() + "/conf/a.xml"));
  // The text-file record maps the path to the backup directory even though no backup file was
  // written there.
  EXPECT_EQ(b.summary.UpdatedTextFiles.at("conf/a.xml"), b.backup());
}

TEST(InstallUpdate, AddedTwiceReplacesTheFirstCopy) {
  Build b;
  b.apply(b.update({{"a.txt", "one"}}, {"a.txt"}, {}, {}));
  // A second name for the first copy shows whether it was deleted (the name
  // keeps the old bytes) or overwritten in place.
  fs::create_hard_link(b.ws.dist + "/a.txt", b.ws.root + "/first");
  // The second add must unlink the old file and create a new one; writing in place would also
  // change what the hard link reads.
  b.apply(b.update({{"a.txt", "two"}}, {"a.txt"}, {}, {}));

  EXPECT_EQ(read(b.ws.dist + "/a.txt"), "two");
  EXPECT_EQ(read(b.ws.root + "/first"), "one");
  // Re-adding a path appends a second entry: the added list is not deduplicated.
  EXPECT_EQ(b.summary.AddedFiles, (Paths{"a.txt", "a.txt"}));
}

TEST(InstallUpdate, ModifiedTwiceBacksUpOnlyTheDistributionsCopy) {
  Build b;
  write(b.ws.dist + "/conf/c.xml", "<pristine/>");
  b.apply(b.update({{"conf/c.xml", "<v1/>"}}, {}, {"conf/c.xml"}, {}));
  // The second modification must not refresh the backup, or the backup would hold <v1/> instead of
  // the distribution's original.
  b.apply(b.update({{"conf/c.xml", "<v2/>"}}, {}, {"conf/c.xml"}, {}));

  EXPECT_EQ(read(b.ws.dist + "/conf/c.xml"), "<v2/>");
  EXPECT_EQ(read(b.backup() + "/conf/c.xml"), "<pristine/>");
  // A path modified twice appears once in the updated list and once in the text-file records.
  EXPECT_EQ(b.summary.UpdatedFiles, Paths{"conf/c.xml"});
  EXPECT_EQ(b.summary.UpdatedTextFiles.size(), 1u);
}

// A scratch update is moved in rather than copied: the distribution, the
// backups and the summary come out as a copy would leave them, a file listed
// twice included; the listed files leave the update.
TEST(InstallUpdate, ConsumingTheUpdateEndsAsCopyingIt) {
  // Stages the same update and installs it once by copying and once by moving, then returns the
  // resulting trees and summary for comparison.
  auto run = [](bool consume) {
    Build b;
    write(b.ws.dist + "/conf/c.xml", "<pristine/>");
    write(b.ws.dist + "/lib/a-1.jar", "jar1");
    // conf/twice.xml is listed both as added and as modified; moving it on its first use must not
    // break the second.
    const auto d = b.update({{"conf/c.xml", "<v1/>"}, {"conf/twice.xml", "<t/>"}, {"lib/a-1.jar", "jar2"},
                             {"bin/new.sh", "#!/bin/sh\n"}, {"unlisted.txt", "u"}},
                            {"bin/new.sh", "conf/twice.xml"}, {"conf/c.xml", "conf/twice.xml", "lib/a-1.jar"}, {});
    product::InstallUpdateMini(d, b.summary, b.ws.dist, consume);
    struct Outcome {
      std::map<std::string, std::string> dist, backup, update;
      product::UpdateSummary summary;
    };
    return Outcome{snapshot(b.ws.dist), snapshot(b.backup()), snapshot(d.UpdateBaseDir), b.summary};
  };
  const auto copied = run(false);
  const auto moved = run(true);
  EXPECT_EQ(moved.dist, copied.dist);
  EXPECT_EQ(moved.backup, copied.backup);
  EXPECT_EQ(moved.summary.AddedFiles, copied.summary.AddedFiles);
  EXPECT_EQ(moved.summary.UpdatedFiles, copied.summary.UpdatedFiles);
  EXPECT_EQ(moved.summary.UpdatedTextFiles.size(), copied.summary.UpdatedTextFiles.size());
  // Copying leaves the update as staged: the five files plus the bin, conf and lib folders, which
  // the snapshot lists with a trailing slash.
  EXPECT_EQ(copied.update.size(), 8u);  // five files, three folders
  // Moving takes out only the listed files; their emptied folders and the unlisted file stay
  // behind.
  EXPECT_EQ(moved.update,
            (std::map<std::string, std::string>{{"bin/", ""}, {"conf/", ""}, {"lib/", ""}, {"unlisted.txt", "u"}}));
}

TEST(InstallUpdate, TextAndBinaryFilesAreRecordedByTheirRules) {
  struct Case {
    std::string path;
    std::string content;
    bool inDist;
    bool backedUp;
    bool textRecorded;
  };
  // Only the first line is sniffed: a PNG's first line ("\x89PNG\r") reads as text.
  const std::string elf = std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10);
  // Each row gives a path, its new content, whether an old copy exists, whether it is backed up
  // and whether it is recorded as text. Only files already in the distribution, outside the
  // deployment area and judged as text are backed up and recorded, so the ELF file and the new
  // file get neither.
  const std::vector<Case> cases{
      {"conf/app.xml", "<a/>", true, true, true},
      {"conf/new.xml", "<a/>", false, false, false},
      {"repository/deployment/server/app.xml", "<a/>", true, false, false},
      {"lib/native.so", elf, true, false, false},
      {"lib/logo.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10), true, true, true},
  };
  for (const auto& c : cases) {
    Build b;
    if (c.inDist) write(b.ws.dist + "/" + c.path, "old");
    // Every case goes through the modified list, even when the distribution lacks the file, and
    // the updated list still records it.
    b.apply(b.update({{c.path, c.content}}, {}, {c.path}, {}));
    EXPECT_EQ(read(b.ws.dist + "/" + c.path), c.content) << c.path;
    EXPECT_EQ(lexists(b.backup() + "/" + c.path), c.backedUp) << c.path;
    if (c.backedUp) {
      EXPECT_EQ(read(b.backup() + "/" + c.path), "old");
    }
    EXPECT_EQ(b.summary.UpdatedTextFiles.count(c.path), c.textRecorded ? 1u : 0u) << c.path;
    EXPECT_EQ(b.summary.UpdatedFiles, Paths{c.path});
  }
}

TEST(InstallUpdate, AddedDeploymentTextIsNotRecordedAsText) {
  Build b;
  b.apply(b.update({{"repository/deployment/a.xml", "<a/>"}, {"conf/b.xml", "<b/>"}},
                   {"repository/deployment/a.xml", "conf/b.xml"}, {}, {}));
  EXPECT_EQ(b.summary.UpdatedTextFiles.count("repository/deployment/a.xml"), 0u);
  EXPECT_EQ(b.summary.UpdatedTextFiles.count("conf/b.xml"), 1u);
  // The added list comes out sorted even though the update listed the deployment file first.
  EXPECT_EQ(b.summary.AddedFiles, (Paths{"conf/b.xml", "repository/deployment/a.xml"}));
}

TEST(InstallUpdate, ListsStaySortedAcrossUpdates) {
  Build b;
  b.apply(b.update({{"z.txt", "z"}, {"m.txt", "m"}}, {"z.txt", "m.txt"}, {}, {}));
  // m.txt was added by the first update, so modifying it in the second keeps it under added; a.txt
  // is merged into its sorted place.
  b.apply(b.update({{"a.txt", "a"}, {"m.txt", "m2"}}, {"a.txt"}, {"m.txt"}, {}));
  EXPECT_EQ(b.summary.AddedFiles, (Paths{"a.txt", "m.txt", "z.txt"}));
  EXPECT_TRUE(b.summary.UpdatedFiles.empty());
  EXPECT_EQ(read(b.ws.dist + "/m.txt"), "m2");
}

TEST(InstallUpdate, RemovedFilesAndTheLibraryRule) {
  struct Case {
    std::string name;
    std::vector<std::string> distFiles;
    std::string removed;
    std::string recorded;
    std::vector<std::string> gone;
    std::vector<std::string> kept;
  };
  // Each row gives the distribution's files, the one removed path, the path expected in the
  // removed list, and what must be gone or kept. Under lib, a jar is matched by its name stem
  // before the version separator, so another present version is removed instead; with none
  // present, only the stem is recorded. Plugins and plain files are matched only by their exact
  // name, and an absent one is still recorded.
  const std::vector<Case> cases{
      {"listed jar present", {"lib/x-1.0.jar", "lib/x-1.2.jar"}, "lib/x-1.0.jar", "lib/x-1.0.jar",
       {"lib/x-1.0.jar"}, {"lib/x-1.2.jar"}},
      {"other version present", {"lib/x-1.2.jar", "lib/y-1.0.jar"}, "lib/x-1.0.jar", "lib/x-1.2.jar",
       {"lib/x-1.2.jar"}, {"lib/y-1.0.jar"}},
      {"no version present", {"lib/y-1.0.jar"}, "lib/x-1.0.jar", "lib/x", {}, {"lib/y-1.0.jar"}},
      {"underscore stem", {"lib/z_2.jar"}, "lib/z_1.jar", "lib/z_2.jar", {"lib/z_2.jar"}, {}},
      {"plugin under its listed name", {"repository/components/plugins/p_1.0.jar"},
       "repository/components/plugins/p_1.0.jar", "repository/components/plugins/p_1.0.jar",
       {"repository/components/plugins/p_1.0.jar"}, {}},
      {"plugin absent", {"repository/components/plugins/p_2.0.jar"}, "repository/components/plugins/p_1.0.jar",
       "repository/components/plugins/p_1.0.jar", {}, {"repository/components/plugins/p_2.0.jar"}},
      {"plain file absent", {"conf/a.xml"}, "conf/gone.xml", "conf/gone.xml", {}, {"conf/a.xml"}},
      {"plain file present", {"conf/a.xml"}, "conf/a.xml", "conf/a.xml", {"conf/a.xml"}, {}},
  };
  for (const auto& c : cases) {
    Build b;
    for (const auto& f : c.distFiles) write(b.ws.dist + "/" + f, f);
    // Nothing is staged in the update, since removals need only the list.
    b.apply(b.update({}, {}, {}, {c.removed}));
    EXPECT_EQ(b.summary.RemovedFiles, Paths{c.recorded}) << c.name;
    for (const auto& f : c.gone) EXPECT_FALSE(lexists(b.ws.dist + "/" + f)) << c.name << ": " << f;
    for (const auto& f : c.kept) EXPECT_TRUE(lexists(b.ws.dist + "/" + f)) << c.name << ": " << f;
  }
}

TEST(InstallUpdate, RemovingANonEmptyDirectoryEndsTheRun) {
  Build b;
  write(b.ws.dist + "/conf/dir/a.xml", "a");
  // A directory with content cannot be deleted this way, so the run ends; the message names the
  // absolute path in the distribution.
  const auto d = b.update({}, {}, {}, {"conf/dir"});
  const Outcome o = run([&] { b.apply(d); });
  EXPECT_TRUE(o.exited);
  // rfind at position 0 checks only that err starts with this text; the system's reason follows
  // it.
  EXPECT_EQ(o.err.rfind("orvex-update: unable to delete the file as adviced in the update '" + b.ws.dist +
                            "/conf/dir' reason: ",
                        0),
            0u)
      << o.err;
}

TEST(InstallUpdate, AFileMissingFromTheUpdateEndsTheRun) {
  // The support link in the last error line comes from this variable, read again by
  // ReloadSettings; both are undone at the end so later tests do not inherit them.
  setenv("ORVEX_UPDATE_SUPPORT_URL", "https://127.0.0.1/support", 1);
  config::ReloadSettings();
  struct Case {
    Paths added, modified;
  };
  // The missing file is listed as added in one case and as modified in the other; both give the
  // same three-line error and status 1.
  for (const auto& c : std::vector<Case>{{{"conf/new.xml"}, {}}, {{}, {"conf/new.xml"}}}) {
    Build b;
    utils::EnableVerboseMode();
    const auto d = b.update({}, c.added, c.modified, {});
    const Outcome o = run([&] { b.apply(d); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.status, 1);
    EXPECT_EQ(o.err, "orvex-update: error when applying updates\n"
                     "unable to process update file 'conf/new.xml': File not found in update.\n"
                     "orvex-update: if you continue to have this problem, please report to Orvex at "
                     "https://127.0.0.1/support\n");
  }
  unsetenv("ORVEX_UPDATE_SUPPORT_URL");
  config::ReloadSettings();
}

TEST(InstallUpdate, AnUnreadableUpdateFileNamesItsError) {
  Build b;
  utils::EnableVerboseMode();
  // 'conf' is listed as added without a staged file; the next line makes it a directory, so the
  // lookup succeeds and the read fails.
  const auto d = b.update({}, {"conf"}, {}, {});
  fs::create_directories(d.UpdateBaseDir + "/conf");  // a directory cannot be read as a file
  const Outcome o = run([&] { b.apply(d); });
  EXPECT_TRUE(o.exited);
  // Only the text up to 'read ' is fixed; the system's error text follows it.
  EXPECT_NE(o.err.find("unable to process update file 'conf': read "), std::string::npos) << o.err;
}

// Paths the service lists must stay below the distribution; all three lists
// are checked before the first file of the update is touched.
TEST(InstallUpdate, HostilePathsAreRefusedWithNothingChanged) {
  struct Case {
    Paths added, modified, removed;
    std::string bad;
  };
  // Each row names the path that must be refused. Valid paths such as keep.txt sit in the same or
  // earlier lists, so a refusal with nothing changed shows that checking ends before any file is
  // touched. The empty path and a bare '.' are refused as well.
  const std::vector<Case> cases{
      {{}, {}, {"keep.txt", "../x"}, "../x"},
      {{"new.txt"}, {}, {"keep.txt"}, "/../../etc"},
      {{}, {"keep.txt", "a/../../b"}, {"keep.txt"}, "a/../../b"},
      {{"new.txt", ""}, {}, {"keep.txt"}, ""},
      {{}, {"."}, {}, "."},
  };
  for (const auto& c : cases) {
    Build b;
    write(b.ws.dist + "/keep.txt", "keep");
    write(b.ws.root + "/x", "outside");
    Paths added = c.added, modified = c.modified, removed = c.removed;
    // The '/../../etc' row names that path only in its bad field, so it is appended here, after
    // new.txt in the added list.
    if (c.bad == "/../../etc") added.push_back(c.bad);
    const auto d = b.update({{"new.txt", "n"}, {"keep.txt", "k"}}, added, modified, removed);
    // The snapshot includes root/x outside the distribution, so a removal of ../x would show.
    const auto before = snapshot(b.ws.root);
    const Outcome o = run([&] { b.apply(d); });
    EXPECT_TRUE(o.exited) << c.bad;
    // The message quotes the path as listed and the update's number, 0001 in every row, since each
    // Build starts counting anew.
    EXPECT_EQ(o.err, exitLine("illegal path '" + c.bad + "' in the file list of update " + d.UpdateNumber +
                              " received from Orvex Update"));
    EXPECT_EQ(snapshot(b.ws.root), before) << c.bad;
  }
}

// The working distribution is unpacked from the vendor's archive, whose
// unpacker makes no links; should one be there all the same, no deletion or
// copy goes through it.
TEST(InstallUpdate, LinksInTheDistributionCarryNothingOutside) {
  struct Case {
    std::string name;
    std::string link;  // relative path of the link in the distribution
    bool toDir;
    Paths added, modified, removed;
    std::string refused;  // the link named by the refusal; empty when the run goes on
  };
  // In the rows with toDir set, lib is a link to a directory outside; in the others, conf.xml is a
  // link to a file outside. Anything that would go through a link is refused. Deleting a linked
  // file or adding over it acts on the link itself, and the run goes on.
  const std::vector<Case> cases{
      {"delete below a linked directory", "lib", true, {}, {}, {"lib/victim.jar"}, "lib"},
      {"library lookup below a linked directory", "lib", true, {}, {}, {"lib/victim-0.9.jar"}, "lib"},
      {"add below a linked directory", "lib", true, {"lib/new.txt"}, {}, {}, "lib"},
      {"modify below a linked directory", "lib", true, {}, {"lib/victim.jar"}, {}, "lib"},
      {"backup through a linked file", "conf.xml", false, {}, {"conf.xml"}, {}, "conf.xml"},
      {"delete a linked file", "conf.xml", false, {}, {}, {"conf.xml"}, ""},
      {"add over a linked file", "conf.xml", false, {"conf.xml"}, {}, {}, ""},
  };
  for (const auto& c : cases) {
    Build b;
    const std::string outside = b.ws.root + "/outside";
    write(outside + "/victim.jar", "victim");
    write(outside + "/victim", "victim");
    fs::create_directories(b.ws.dist);
    // The link target lies outside the distribution, so the snapshot of outside detects any write
    // or deletion made through it.
    fs::create_symlink(c.toDir ? outside : outside + "/victim", b.ws.dist + "/" + c.link);
    const auto d = b.update({{"lib/new.txt", "<n/>"}, {"lib/victim.jar", "<v/>"}, {"conf.xml", "<c/>"}}, c.added,
                            c.modified, c.removed);
    const auto before = snapshot(outside);
    const Outcome o = run([&] { b.apply(d); });
    // A run exits exactly when a refusal is expected.
    EXPECT_EQ(o.exited, !c.refused.empty()) << c.name << o.err;
    if (!c.refused.empty()) {
      EXPECT_EQ(o.err, exitLine("illegal path '" + b.ws.dist + "/" + c.refused +
                                "': it leads through a symbolic link"))
          << c.name;
    }
    EXPECT_EQ(snapshot(outside), before) << c.name;
  }
}

TEST(IsText, FirstLineDecides) {
  struct Case {
    std::string name;
    std::string content;
    bool text;
  };
  // Only the first line is judged. A line feed at the very start makes the file text whatever
  // follows, and leading binary bytes make it non-text. A 65536-byte first line of control bytes
  // still reads as text.
  const std::vector<Case> cases{
      {"empty", "", true},
      {"leading line feed", std::string("\n\x00\x01\x02", 4), true},
      {"xml", "<?xml version=\"1.0\"?>\n<a/>\n", true},
      {"plain", "key=value\r\n", true},
      {"binary", std::string("\x00\x01\x02\x03", 4), false},
      {"zip", std::string("PK\x03\x04\x14\x00", 6), false},
      {"too long first line", std::string(65536, '\x01'), true},
  };
  Workspace ws;
  for (const auto& c : cases) {
    const std::string path = ws.root + "/" + c.name;
    write(path, c.content);
    auto [text, err] = product::isText(path);
    EXPECT_FALSE(err) << c.name;
    EXPECT_EQ(text, c.text) << c.name;
  }
  // A missing file gives an error together with false.
  auto [text, err] = product::isText(ws.root + "/missing");
  EXPECT_TRUE(err);
  EXPECT_FALSE(text);
}

TEST(GetExactFilePath, FindsThePresentVersionByNameStem) {
  Workspace ws;
  write(ws.dist + "/lib/x-1.2.jar", "");
  write(ws.dist + "/lib/y_3.jar", "");
  write(ws.dist + "/top-2.jar", "");
  struct Case {
    std::string rel, expected;
  };
  // A versioned name is resolved to whichever version exists with the same stem, using '-' or '_'
  // as separator; with no match, only the stem comes back. Names without a version and missing
  // folders come back unchanged, top-level names resolve too, and a leading slash is kept in the
  // result.
  const std::vector<Case> cases{
      {"lib/x-1.0.jar", "lib/x-1.2.jar"},
      {"lib/y_1.jar", "lib/y_3.jar"},
      {"lib/q-1.0.jar", "lib/q"},
      {"lib/plain.jar", "lib/plain.jar"},
      {"missing/x-1.0.jar", "missing/x-1.0.jar"},
      {"top-1.jar", "top-2.jar"},
      {"/lib/x-1.0.jar", "/lib/x-1.2.jar"},
  };
  for (const auto& c : cases) EXPECT_EQ(product::getExactFilePath(ws.dist, c.rel), c.expected) << c.rel;
}

TEST(CopyFileToDirectory, MakesTheTargetDirectoryAndKeepsTheMode) {
  Workspace ws;
  write(ws.root + "/src/a/b/run.sh", "#!/bin/sh\n");
  ::chmod((ws.root + "/src/a/b/run.sh").c_str(), 0755);
  // A false return is success; the relative path is recreated below the target, making a/b as
  // needed.
  EXPECT_FALSE(product::copyFileToDirectory("a/b/run.sh", ws.root + "/src", ws.root + "/dst"));
  EXPECT_EQ(read(ws.root + "/dst/a/b/run.sh"), "#!/bin/sh\n");
  struct stat st;
  ASSERT_EQ(::stat((ws.root + "/dst/a/b/run.sh").c_str(), &st), 0);
  // The permission bits are carried over from the source.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // A missing source returns true, the failure value.
  EXPECT_TRUE(product::copyFileToDirectory("none", ws.root + "/src", ws.root + "/dst"));
}

}  // namespace
