// Downloads whose file cannot be written, as on a full disk: the process's file size limit
// (RLIMIT_FSIZE) makes every write past a few kilobytes fail, which needs no small file
// system. The run must end naming the write failure, not a connection problem, and leave
// no partial file.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "files_fixture.h"
#include "tls_stub_server.h"
#include "update/download.h"
#include "utils/productdownload.h"

namespace {

// Limits the size of files this process writes while it lives; a write past the limit
// fails with EFBIG instead of raising SIGXFSZ.
struct FileSizeLimit {
  rlimit old{};
  struct sigaction oldAction {};
  explicit FileSizeLimit(rlim_t bytes) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &oldAction);
    getrlimit(RLIMIT_FSIZE, &old);
    rlimit r = old;
    r.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &r);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old);
    sigaction(SIGXFSZ, &oldAction, nullptr);
  }
};

const std::string body(200000, 'z');

TEST(WriteFailures, DistributionDownloadNamesTheWriteFailure) {
  stub::Server service;
  service.Reply("GET", "/dist.zip", 200, body, "application/zip");
  fixture::TempDir dir;
  utils::ProductInfo p;
  p.PName = "orvexmx";
  p.PVersion = "3.2.0";
  p.DownloadURL = service.URL("/dist.zip");
  stub::Outcome o;
  {
    FileSizeLimit limit(16384);
    o = stub::Capture([&] { utils::DownloadProductInPlace(p, dir.path, -1); });
  }
  const std::string path = dir / "orvexmx-3.2.0.zip";
  EXPECT_EQ(o.status, 1);
  EXPECT_NE(o.err.find("orvex-update: unable to write to file '" + path + "' reason: write " + path + ": "),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.err.find("connecting to Orvex Update"), std::string::npos) << o.err;
  EXPECT_FALSE(fixture::exists(path));
}

TEST(WriteFailures, UpdateDownloadNamesTheWriteFailure) {
  stub::Server service;
  service.Reply("GET", "/archive.zip", 200, body, "application/zip");
  fixture::TempDir dir;
  std::filesystem::create_directories(dir / "talvek/4.4.0");
  const std::string name = "ORVEX-TALVEK-UPDATE-4.4.0-0001.zip";
  stub::Outcome o;
  {
    FileSizeLimit limit(16384);
    o = stub::Capture(
        [&] { update::downloadUpdate(name, service.URL("/archive.zip"), "talvek", "4.4.0", "", dir.path); });
  }
  const std::string path = dir / ("talvek/4.4.0/" + name);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err.rfind("orvex-update: unable to download updates reason: write " + path + ": ", 0), 0u) << o.err;
  EXPECT_FALSE(fixture::exists(path));
}

}  // namespace
