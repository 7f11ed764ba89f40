// The update cache: verification and downloads against a TLS stub of the service.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files_fixture.h"
#include "tls_stub_server.h"
#include "update/download.h"
#include "utils/hash.h"
#include "utils/messages.h"

namespace {

using namespace std::chrono_literals;

// Platform name and version form the cache directory, root/talvek/4.4.0, where downloads are
// stored and checked.
const std::string plName = "talvek";
const std::string plVersion = "4.4.0";

// The update number is the only variable part of the archive name. The cache scan relies on this
// pattern to pick archives out of other files.
std::string archiveName(const std::string& no) { return "ORVEX-TALVEK-UPDATE-4.4.0-" + no + ".zip"; }
// Each update's bytes differ by number, so a mix-up between archives would show as an MD5
// mismatch.
std::string archiveBytes(const std::string& no) { return "PK archive of update " + no + std::string(300, 'x'); }

// CalculateMD5 works on a path, so the bytes go through a temporary file first.
std::string md5Of(const std::string& bytes) {
  fixture::TempDir dir;
  fixture::writeText(dir / "f", bytes);
  return utils::CalculateMD5(dir / "f");
}

// Each test gets its own stub service and tool home. root is what the code under test receives;
// cache is where it is expected to write.
class UpdateDownloadTest : public testing::Test {
 protected:
  stub::Server service;
  fixture::TempDir home;
  std::string root;  // <tool home>/updates
  std::string cache;

  void SetUp() override {
    root = home / "updates";
    cache = root + "/" + plName + "/" + plVersion;
  }

  // Serves the archive of update no and gives its entry for the required list.
  utils::UpdateInfo serve(const std::string& no, const std::string& jwt = "JWT-") {
    // The reply is registered before the info is returned, so the URL in the info is always
    // served.
    const std::string path = "/files/" + archiveName(no);
    service.Reply("GET", path, 200, archiveBytes(no), "application/zip");
    utils::UpdateInfo u;
    u.UpdateNo = no;
    u.MD5 = md5Of(archiveBytes(no));
    u.DownloadURL = service.URL(path);
    u.Filename = archiveName(no);
    // An empty jwt argument gives an empty JWT. Test TwoOfThreeCachedDownloadsOne checks that such
    // a download then carries no Authorization header.
    u.JWT = jwt.empty() ? "" : jwt + no;
    return u;
  }

  void cacheFile(const std::string& name, const std::string& bytes) { fixture::writeText(cache + "/" + name, bytes); }

  std::vector<std::string> downloadsRequested() {
    std::vector<std::string> paths;
    for (const auto& r : service.Requests()) paths.push_back(r.path);
    return paths;
  }

  // Status -1 from Capture means the call returned without ending the run. loud selects whether
  // the progress lines go to standard output.
  stub::Outcome run(const std::vector<utils::UpdateInfo>& updates, bool loud) {
    utils::UpdateResponse resp;
    resp.UpdatesList = updates;
    return stub::Capture([&] { update::downloadMissingUpdates(resp, plName, plVersion, root, loud); });
  }
};

// Only files matching the archive pattern count as cached: notes.txt and the ".part" file are
// ignored. That gives 2 cached and 1 missing, and only 0003 is requested.
TEST_F(UpdateDownloadTest, TwoOfThreeCachedDownloadsOne) {
  auto u1 = serve("0001"), u2 = serve("0002"), u3 = serve("0003", "");
  cacheFile(archiveName("0001"), archiveBytes("0001"));
  cacheFile(archiveName("0002"), archiveBytes("0002"));
  cacheFile("notes.txt", "not an archive");
  cacheFile("ORVEX-TALVEK-UPDATE-4.4.0-0003.zip.part", "ignored");
  stub::Outcome o = run({u1, u2, u3}, true);
  ASSERT_EQ(o.status, -1) << o.err;
  EXPECT_EQ(o.out,
            "2 update(s) already downloaded, 1 more to download\n"
            "Verifying downloaded updates...\n"
            "Downloading updates...\n");
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(downloadsRequested(), std::vector<std::string>{"/files/" + archiveName("0003")});
  EXPECT_FALSE(service.Requests()[0].HasHeader("Authorization"));
  EXPECT_EQ(fixture::readText(cache + "/" + archiveName("0003")), archiveBytes("0003"));
}

// Each request is authorized with its own update's JWT, not a shared one. The saved archive must
// be at least readable and writable by its owner.
TEST_F(UpdateDownloadTest, NothingCachedDownloadsAllWithTheirOwnCredentials) {
  auto u1 = serve("0001"), u2 = serve("0002");
  stub::Outcome o = run({u1, u2}, true);
  ASSERT_EQ(o.status, -1) << o.err;
  EXPECT_EQ(o.out, "Downloading updates...\n");
  auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].Header("Authorization"), "Bearer JWT-0001");
  EXPECT_EQ(requests[1].Header("Authorization"), "Bearer JWT-0002");
  EXPECT_EQ(fixture::permOf(cache + "/" + archiveName("0001")) & 0600u, 0600u);
  EXPECT_EQ(fixture::readText(cache + "/" + archiveName("0002")), archiveBytes("0002"));
}

// All archives are cached and match their MD5, so the summary still prints and then no request is
// made.
TEST_F(UpdateDownloadTest, AllCachedAndValidDownloadsNothing) {
  auto u1 = serve("0001");
  cacheFile(archiveName("0001"), archiveBytes("0001"));
  stub::Outcome o = run({u1}, true);
  ASSERT_EQ(o.status, -1) << o.err;
  EXPECT_EQ(o.out, "1 update(s) already downloaded, 0 more to download\nVerifying downloaded updates...\n");
  EXPECT_TRUE(service.Requests().empty());
}

// An archive whose MD5 does not match is fetched again, but only after the missing ones. That is
// why 0003 comes before 0001 in the request order.
TEST_F(UpdateDownloadTest, ModifiedArchiveReplacedAfterTheMissingOnes) {
  auto u1 = serve("0001"), u2 = serve("0002"), u3 = serve("0003");
  cacheFile(archiveName("0001"), "locally changed");
  cacheFile(archiveName("0002"), archiveBytes("0002"));
  // The service's MD5 in upper case still matches the unchanged archive.
  for (char& c : u2.MD5) c = char(std::toupper(static_cast<unsigned char>(c)));
  stub::Outcome o = run({u1, u2, u3}, true);
  ASSERT_EQ(o.status, -1) << o.err;
  EXPECT_EQ(o.out,
            "2 update(s) already downloaded, 1 more to download\n"
            "Verifying downloaded updates...\n"
            "[WARNING] Local modifications are not allowed. Replacing 1 update(s) containing local modifications.\n"
            "Downloading updates...\n");
  EXPECT_EQ(downloadsRequested(),
            (std::vector<std::string>{"/files/" + archiveName("0003"), "/files/" + archiveName("0001")}));
  EXPECT_EQ(fixture::readText(cache + "/" + archiveName("0001")), archiveBytes("0001"));
}

// In a quiet run, only "Downloading updates..." reaches standard output. With verbose on, the
// count, the per-archive modification notice and the local repository map go to standard error
// instead.
TEST_F(UpdateDownloadTest, QuietRunShowsOnlyTheDownloadLine) {
  auto u1 = serve("0001"), u2 = serve("0002");
  cacheFile(archiveName("0001"), "locally changed");
  stub::Outcome o = run({u1, u2}, false);
  ASSERT_EQ(o.status, -1) << o.err;
  EXPECT_EQ(o.out, "Downloading updates...\n");
  EXPECT_EQ(o.err, "");

  stub::Verbose verbose;
  cacheFile(archiveName("0001"), "changed again");
  o = run({u1, u2}, false);
  ASSERT_EQ(o.status, -1) << o.err;
  EXPECT_EQ(o.out, "Downloading updates...\n");
  EXPECT_NE(o.err.find("2 update(s) already downloaded, 0 more to download\nVerifying downloaded updates..."),
            std::string::npos)
      << o.err;
  EXPECT_NE(o.err.find("Update " + cache + "/" + archiveName("0001") + " has local modifications.\n"),
            std::string::npos);
  EXPECT_NE(o.err.find("[WARNING] Local modifications are not allowed. Replacing 1 update(s) containing local "
                       "modifications.\n"),
            std::string::npos);
  EXPECT_NE(o.err.find("List of updates available in the local repository: map[0001:" + archiveName("0001") +
                       " 0002:" + archiveName("0002") + "]\n"),
            std::string::npos)
      << o.err;
}

// The malformed cached name ends the run before anything is printed or requested, even though 0001
// needs replacing.
TEST_F(UpdateDownloadTest, FiveCharacterUpdateNumberIsRefused) {
  auto u1 = serve("0001");
  cacheFile(archiveName("0001"), "locally changed");
  cacheFile(archiveName("12345"), "x");
  stub::Outcome o = run({u1}, true);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "orvex-update: invalid update file name '" + archiveName("12345") + "'\n");
  EXPECT_TRUE(service.Requests().empty());
}

// A URL the service answers with not-found ends the run, and no archive file is left in the cache.
TEST_F(UpdateDownloadTest, MissingArchiveOnTheService) {
  auto u1 = serve("0001");
  u1.DownloadURL = service.URL("/files/gone.zip");
  stub::Outcome o = run({u1}, true);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "orvex-update: update is not avaialable in Orvex Update: " + archiveName("0001") + "\n");
  EXPECT_FALSE(fixture::exists(cache + "/" + archiveName("0001")));
}

// The provider promises 100000 bytes but gives up after 1000. The client sees a broken transfer,
// and the half-written archive must be gone afterwards.
TEST_F(UpdateDownloadTest, BrokenOffDownloadLeavesNoPartialArchive) {
  auto u1 = serve("0001");
  service.On("GET", "/files/" + archiveName("0001"), [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(100000, "application/zip", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;  // the connection drops after the first piece
      std::string piece(1000, 'y');
      return sink.write(piece.data(), piece.size());
    });
  });
  stub::Outcome o = run({u1}, true);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.rfind("orvex-update: unable to download updates reason: ", 0), 0u) << o.err;
  EXPECT_FALSE(fixture::exists(cache + "/" + archiveName("0001")));
}

// SharedText keeps the last value set, so only 0002 is deleted as the archive in progress. 0001,
// set earlier, stays. Cleanup always ends the run with status 1.
TEST_F(UpdateDownloadTest, InterruptCleanupDeletesTheCurrentArchiveOnly) {
  cacheFile(archiveName("0001"), "complete");
  cacheFile(archiveName("0002"), "partial");
  utils::SharedText current;
  current.Set(archiveName("0001"));
  current.Set(archiveName("0002"));
  stub::Verbose verbose;
  stub::Outcome o = stub::Capture(
      [&] { update::cleanupIfUpdateDownloadInterrupted(current, plName, plVersion, root); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(o.err, "Interrupt signal received while downloaing update: " + cache + "/" + archiveName("0002") +
                       ". Deleting the update file.\n");
  EXPECT_TRUE(fixture::exists(cache + "/" + archiveName("0001")));
  EXPECT_FALSE(fixture::exists(cache + "/" + archiveName("0002")));
}

// The child of the interrupt test: downloads two archives, the second of
// which stalls, and interrupts itself once the second is being written.
void downloadAndInterrupt(const std::string& root) {
  stub::Server service;
  const std::string first = archiveName("0001"), second = archiveName("0002");
  service.Reply("GET", "/files/" + first, 200, archiveBytes("0001"), "application/zip");
  service.On("GET", "/files/" + second, [](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(100000, "application/zip", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset == 0) {
        std::string piece(1000, 'y');
        return sink.write(piece.data(), piece.size());
      }
      // Stalling well past the watcher's polling window keeps the second download in progress when
      // the signal arrives.
      std::this_thread::sleep_for(20s);
      return false;
    });
  });
  std::vector<utils::UpdateInfo> updates(2);
  updates[0].UpdateNo = "0001";
  updates[0].DownloadURL = service.URL("/files/" + first);
  updates[1].UpdateNo = "0002";
  updates[1].DownloadURL = service.URL("/files/" + second);
  const std::string partial = root + "/" + plName + "/" + plVersion + "/" + second;
  // The watcher polls every 5 ms, up to 2000 times (about 10 s), until the partial archive holds
  // the first 1000 bytes. Then it sends SIGINT to its own process.
  std::thread([partial] {
    for (int i = 0; i < 2000 && fixture::readText(partial).size() < 1000; ++i) std::this_thread::sleep_for(5ms);
    ::kill(::getpid(), SIGINT);
  }).detach();
  update::DownloadUpdates(updates, plName, plVersion, root);
  // Exit code 42 tells the parent that DownloadUpdates returned instead of being interrupted.
  std::_Exit(42);  // the download must not finish
}

TEST(UpdateDownloadInterrupt, CtrlCDeletesTheArchiveBeingWrittenSilently) {
  // The child is a fresh run of this test alone, so no interrupt guard of
  // another test is in its way; the two share the cache through the environment.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The parent creates the cache directory and exports its path. The re-run child finds the
  // variable and writes into the same root, so the parent can inspect what the child left.
  const char* envName = "ORVEX_TEST_INTERRUPTED_CACHE";
  std::unique_ptr<fixture::TempDir> owned;
  std::string root;
  if (const char* given = std::getenv(envName)) {
    root = given;
  } else {
    owned = std::make_unique<fixture::TempDir>();
    root = owned->path;
    setenv(envName, root.c_str(), 1);
  }
  // The child must exit with status 1 and write nothing to standard error.
  EXPECT_EXIT(downloadAndInterrupt(root), testing::ExitedWithCode(1), "^$");
  // Unset so that no later test takes the variable as a cache handed down by a parent.
  unsetenv(envName);
  const std::string cache = root + "/" + plName + "/" + plVersion;
  // The completed first archive survives intact, and only the one being written is removed.
  EXPECT_EQ(fixture::readText(cache + "/" + archiveName("0001")), archiveBytes("0001"));
  EXPECT_FALSE(fixture::exists(cache + "/" + archiveName("0002")));
}

}  // namespace
