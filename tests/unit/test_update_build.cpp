/*
 * Drives the build of the default product from a listing of updates and checks the resulting
 * working distribution, its backups and the licence file. TwoUpdates stages a distribution and two
 * updates given newest first. build() hands the listing and the update list to
 * updateDefaultProduct with a fixed platform name and version. A local licence server supplies
 * LICENSE.txt, whose download is also tested alone for status handling, file mode, links and
 * failures.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <map>
#include <string>
#include <vector>

#include "engine_fixture.h"
#include "license_server.h"
#include "update/build.h"
#include "update/license.h"
#include "utils/transport.h"

using namespace enginefx;

namespace {

using Tree = std::map<std::string, std::string>;

// A pristine distribution and two updates, listed newest first: the build
// applies them in timestamp order.
struct TwoUpdates {
  Workspace ws;
  Listing listing;

  TwoUpdates() {
    write(ws.dist + "/conf/app.xml", "<pristine/>");
    write(ws.dist + "/lib/x-1.1.jar", "x11");
    write(ws.dist + "/old.txt", "old");
    write(ws.dist + "/LICENSE.txt", "old licence");
    // Applied oldest first, 0001 (time 10) turns app.xml into <v1/> and brings new.xml, and 0002
    // (time 20) replaces new.xml. Removing lib/x-1.0.jar takes x-1.1.jar by its stem, and old.txt
    // goes.
    listing = makeListing(ws, {
        {"0002", 20, {"conf/new.xml"}, {}, {"old.txt"}, {{"conf/new.xml", "<new v2/>"}}},
        {"0001", 10, {"conf/app.xml"}, {"conf/new.xml"}, {"lib/x-1.0.jar"},
         {{"conf/app.xml", "<v1/>"}, {"conf/new.xml", "<new v1/>"}}},
    });
  }

  // With productStatus false, the start is quiet: the announcement goes to the verbose log instead
  // of stdout.
  void build(bool productStatus = true) {
    update::updateDefaultProduct(config::inPlaceConfig, listing.resp, listing.list, "talvek", "4.4.0",
                                 productStatus);
  }
};

TEST(UpdateDefaultProduct, AppliesTheUpdatesInOrderAndReplacesTheLicence) {
  LicenseServer server;
  TwoUpdates t;
  const Outcome o = run([&] { t.build(); });
  ASSERT_FALSE(o.exited) << o.err;
  EXPECT_EQ(o.out, "Installing updates...\n");
  EXPECT_EQ(o.err, "");
  // Folders appear with a trailing slash; lib/ stays though empty, and LICENSE.txt holds the
  // server's text.
  EXPECT_EQ(snapshot(t.ws.dist), (Tree{{"conf/", ""},
                                       {"conf/app.xml", "<v1/>"},
                                       {"conf/new.xml", "<new v2/>"},
                                       {"lib/", ""},
                                       {"LICENSE.txt", "LICENSE TEXT\n"}}));
  EXPECT_EQ(snapshot(t.ws.active + "/updates/backup-config-dir"), (Tree{{"conf/", ""}, {"conf/app.xml", "<pristine/>"}}));
  // Each update's scratch directory goes right after it has been applied.
  EXPECT_TRUE(fs::is_empty(t.ws.home + "/updates/tmp/talvek/4.4.0"));
  // The licence download carries no Authorization header.
  EXPECT_FALSE(server.sawAuthorization);
}

TEST(UpdateDefaultProduct, QuietStartLogsTheAnnouncement) {
  LicenseServer server;
  TwoUpdates t;
  utils::EnableVerboseMode();
  const Outcome o = run([&] { t.build(false); });
  ASSERT_FALSE(o.exited) << o.err;
  EXPECT_EQ(o.out, "");
  // Only the start of stderr is checked; the announcement comes before the first update, 0001,
  // whose archive name is built from the platform version and the number.
  EXPECT_EQ(o.err.rfind("Installing updates...\nProduct file to be updated: talvek.\n"
                        "\nProcessing update ORVEX-TALVEK-UPDATE-4.4.0-0001.zip.\n",
                        0),
            0u)
      << o.err;
}

TEST(UpdateDefaultProduct, AMissingListEntryEndsTheRun) {
  LicenseServer server;
  TwoUpdates t;
  t.listing.list.erase(t.listing.list.begin() + 1);  // the entry of 0002
  const Outcome o = run([&] { t.build(); });
  EXPECT_TRUE(o.exited);
  // The build looks up each listed update in the list by number and exits when one is absent.
  EXPECT_EQ(o.err, exitLine("given update information cannot be found in the update list '0002'"));
}

// Whatever the service lists is checked for every update before the first
// file of the working distribution changes.
TEST(UpdateDefaultProduct, HostileListingsChangeNothing) {
  struct Case {
    std::string name;
    void (*spoil)(Listing&);
    std::string message;
  };
  // Names from the service are refused when they hold a separator or are '..', and an archive name
  // of 'zip' is refused as too short. Each refusal comes before any download, as the zero request
  // count shows.
  const std::vector<Case> cases{
      {"path leaving the product", [](Listing& l) { l.list[1].ValidRemovedFiles.push_back("../x"); },
       "illegal path '../x' in the file list of update 0002 received from Orvex Update"},
      {"path from the root leaving it", [](Listing& l) { l.list[1].ValidAddedFiles.push_back("/../../etc"); },
       "illegal path '/../../etc' in the file list of update 0002 received from Orvex Update"},
      {"platform name with a separator", [](Listing& l) { l.resp.PlatformName = "talvek/../../x"; },
       "illegal name 'talvek/../../x' received from Orvex Update"},
      {"platform version stepping up", [](Listing& l) { l.resp.PlatformVersion = ".."; },
       "illegal name '..' received from Orvex Update"},
      {"archive name too short", [](Listing& l) { l.resp.UpdatesList[1].Filename = "zip"; },
       "illegal update file name 'zip' received from Orvex Update"},
  };
  for (const auto& c : cases) {
    LicenseServer server;
    TwoUpdates t;
    write(t.ws.root + "/x", "outside");
    c.spoil(t.listing);
    const auto before = snapshot(t.ws.root);
    const Outcome o = run([&] { t.build(); });
    EXPECT_TRUE(o.exited) << c.name;
    EXPECT_EQ(o.err, exitLine(c.message)) << c.name;
    EXPECT_EQ(o.out, "Installing updates...\n");
    EXPECT_EQ(snapshot(t.ws.root), before) << c.name;
    EXPECT_EQ(server.requests.load(), 0);
  }
}

// The request layer lets these statuses through; the body is written as it is.
TEST(UpdateLicenseToEULA, WritesWhateverBodyComes) {
  LicenseServer server;
  Workspace ws;
  // Error statuses are not refused; whatever body comes is written to the path emptied just
  // before.
  for (int status : {200, 201, 202, 400, 401, 403, 404}) {
    server.status = status;
    server.body = "licence for " + std::to_string(status);
    const std::string path = ws.dist + "/LICENSE.txt";
    fs::remove(path);
    const Outcome o = run([&] { update::updateLicenseToEULA(ws.dist); });
    ASSERT_FALSE(o.exited) << status << o.err;
    EXPECT_EQ(read(path), server.body);
    struct stat st;
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The written file gets mode 0644.
    EXPECT_EQ(st.st_mode & 0777, 0644u);
  }
}

TEST(UpdateLicenseToEULA, ReplacesALinkInsteadOfWritingThroughIt) {
  LicenseServer server;
  Workspace ws;
  write(ws.root + "/outside", "keep");
  fs::create_symlink(ws.root + "/outside", ws.dist + "/LICENSE.txt");
  const Outcome o = run([&] { update::updateLicenseToEULA(ws.dist); });
  ASSERT_FALSE(o.exited) << o.err;
  // The link is replaced by a regular file, and its target keeps its content.
  EXPECT_FALSE(fs::is_symlink(ws.dist + "/LICENSE.txt"));
  EXPECT_EQ(read(ws.dist + "/LICENSE.txt"), "LICENSE TEXT\n");
  EXPECT_EQ(read(ws.root + "/outside"), "keep");
}

TEST(UpdateLicenseToEULA, FailuresEndTheRun) {
  LicenseServer server;
  Workspace ws;
  {
    // A directory at LICENSE.txt makes the write fail and ends the run.
    fs::create_directories(ws.dist + "/LICENSE.txt");
    const Outcome o = run([&] { update::updateLicenseToEULA(ws.dist); });
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.err.rfind("orvex-update: unable to update LICENSE.txt of the product reason: ", 0), 0u) << o.err;
    fs::remove(ws.dist + "/LICENSE.txt");
  }
  {
    // The server stalls its body, and the 500 ms limit makes the read fail; the limit is reset
    // before any assertion so later tests keep the normal one.
    server.stallBody = true;
    utils::SetTimeLimitOverride(std::chrono::milliseconds(500));
    const Outcome o = run([&] { update::updateLicenseToEULA(ws.dist); });
    utils::SetTimeLimitOverride(std::nullopt);
    EXPECT_TRUE(o.exited);
    EXPECT_EQ(o.err.rfind("orvex-update: unable to read the content of LICENSE.txt from the endpoint " + server.url() +
                              " reason: ",
                          0),
              0u)
        << o.err;
    // No LICENSE.txt is left behind when the read fails.
    EXPECT_FALSE(lexists(ws.dist + "/LICENSE.txt"));
  }
}

}  // namespace
