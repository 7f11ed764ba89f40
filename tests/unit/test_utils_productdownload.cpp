// The pristine distribution download against a TLS stub of the service.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "files_fixture.h"
#include "tls_stub_server.h"
#include "utils/hash.h"
#include "utils/livewriter.h"
#include "utils/productdownload.h"

namespace {

using namespace std::chrono_literals;

// The stub serves the archive at this path; its last element equals the file name the download
// writes.
const std::string distPath = "/files/orvexmx-3.2.0.zip";

// Each test starts with a fresh stub service, a temporary directory and a product record pointing
// at the archive path.
class ProductDownloadTest : public testing::Test {
 protected:
  stub::Server service;
  fixture::TempDir dir;
  utils::ProductInfo info;

  void SetUp() override {
    info.PName = "orvexmx";
    info.PVersion = "3.2.0";
    info.DownloadURL = service.URL(distPath);
    // The download sends this token as a bearer Authorization header, as the size test checks.
    info.JWT = "DIST-JWT";
  }

  // Serves body in pieces without a Content-Length (chunked).
  void serveChunked(const std::string& body) {
    // Chunked replies omit Content-Length, which is what drives the unknown-size paths.
    service.On("GET", distPath, [body](const httplib::Request&, httplib::Response& res) {
      res.set_chunked_content_provider("application/zip", [body](size_t offset, httplib::DataSink& sink) {
        if (offset >= body.size()) {
          sink.done();
          return true;
        }
        // Pieces are at most 64 KiB until offset reaches the end. For example, a 5000-byte body
        // goes in one piece, then done.
        size_t n = std::min<size_t>(64 * 1024, body.size() - offset);
        return sink.write(body.data() + offset, n);
      });
    });
  }
};

// A Content-Length gives the size and a chunked reply gives -1. A 404 ends the run with exit
// status 1 and a fixed message. Status -1 from Capture means the call returned without exiting.
TEST_F(ProductDownloadTest, SizeFromContentLengthOrUnknown) {
  service.Reply("GET", distPath, 200, std::string(5000, 'z'), "application/zip");
  stub::Outcome o = stub::Capture([&] { EXPECT_EQ(utils::GetProductSize(info), 5000); });
  EXPECT_EQ(o.status, -1) << o.err;
  EXPECT_EQ(service.Requests().back().Header("Authorization"), "Bearer DIST-JWT");

  serveChunked(std::string(5000, 'z'));
  o = stub::Capture([&] { EXPECT_EQ(utils::GetProductSize(info), -1); });
  EXPECT_EQ(o.status, -1) << o.err;

  service.Reply("GET", distPath, 404, R"({"error":{"code":404,"message":"gone"}})");
  o = stub::Capture([&] { utils::GetProductSize(info); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "orvex-update: unable to download as the distribution is not available.\n");
}

TEST_F(ProductDownloadTest, DownloadWithoutSizeStreamsIntoTheFile) {
  std::string body;
  // About 300 KiB of a repeating alphabet, so the body crosses several 64 KiB pieces.
  for (int i = 0; i < 300 * 1024; ++i) body.push_back(char('a' + i % 26));
  serveChunked(body);
  // An empty token must lead to no Authorization header at all.
  info.JWT = "";
  std::string path;
  // A size of -1 stands for an unknown total; the body is still streamed whole into the named
  // file.
  stub::Outcome o = stub::Capture([&] { path = utils::DownloadProductInPlace(info, dir.path, -1); });
  ASSERT_EQ(o.status, -1) << o.err;
  EXPECT_EQ(path, dir / "orvexmx-3.2.0.zip");
  EXPECT_EQ(fixture::readText(path), body);
  EXPECT_FALSE(service.Requests().back().HasHeader("Authorization"));
  // Not a terminal: only the final text of the live line, then the empty line.
  EXPECT_EQ(o.err, "Downloading product orvexmx-3.2.0...");
  EXPECT_EQ(o.out, "\n");
}

TEST_F(ProductDownloadTest, BrokenOffDownloadDeletesThePartialFile) {
  service.On("GET", distPath, [](const httplib::Request&, httplib::Response& res) {
    // The provider promises 1,000,000 bytes but fails after the first 1000, so the connection
    // breaks mid-body.
    res.set_content_provider(1000000, "application/zip", [](size_t offset, size_t, httplib::DataSink& sink) {
      if (offset > 0) return false;
      std::string piece(1000, 'y');
      return sink.write(piece.data(), piece.size());
    });
  });
  stub::Outcome o = stub::Capture([&] { utils::DownloadProductInPlace(info, dir.path, 1000000); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, stub::ConnectionProblem(true));
  // The partly written archive must not be left behind.
  EXPECT_FALSE(fixture::exists(dir / "orvexmx-3.2.0.zip"));
}

// A name containing path elements would place the archive outside the directory. It is rejected,
// and the message quotes the full composed file name.
TEST_F(ProductDownloadTest, NameFromTheServiceMustBeOneElement) {
  service.Reply("GET", distPath, 200, "x", "application/zip");
  info.PName = "../../escape";
  stub::Outcome o = stub::Capture([&] { utils::DownloadProductInPlace(info, dir.path, -1); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "orvex-update: illegal name '../../escape-3.2.0.zip' received from Orvex Update\n");
}

// A line is drawn once at least 200 KiB has piled up since the last one. Reading 100 KiB draws
// nothing, but 150 KiB more makes 250 KiB and draws. Then 204799 bytes stay one short, and one
// more byte reaches 204800 and draws 450 KiB. With an empty total only the running amount is
// shown.
TEST(ProductDownload, ProgressLineEvery200KiB) {
  fixture::TempDir dir;
  const std::string path = dir / "out";
  std::FILE* f = std::fopen(path.c_str(), "w");
  {
    utils::LiveWriter live(f, true, 1ms);
    utils::ProductInfo info;
    info.PName = "orvexmx";
    info.PVersion = "3.2.0";
    utils::DownloadProgressReader withTotal{&live, info, "1.0MB"};
    withTotal.Read(100 * 1024);
    live.Flush();  // nothing yet
    withTotal.Read(150 * 1024);
    live.Flush();
    withTotal.Read(204799);
    live.Flush();  // nothing: one byte short of the next line
    withTotal.Read(1);
    live.Flush();
    utils::DownloadProgressReader withoutTotal{&live, info, ""};
    withoutTotal.Read(1024 * 1024);
    live.Flush();
    EXPECT_EQ(withTotal.total, 250 * 1024 + 204800);
    // The interval counter returns to 0 after the draw at exactly 204800 bytes, while total keeps
    // every byte.
    EXPECT_EQ(withTotal.printInterval, 0);
  }
  std::fclose(f);
  EXPECT_EQ(fixture::readText(path),
            "Downloading product orvexmx-3.2.0... [250.0KB/1.0MB]\n"
            "\r\x1b[2K\x1b[1A\x1b[2KDownloading product orvexmx-3.2.0... [450.0KB/1.0MB]\n"
            "\r\x1b[2K\x1b[1A\x1b[2KDownloading product orvexmx-3.2.0... [1.0MB]\n");
}

TEST(ProductDownload, MD5ComparedWithoutRegardToCase) {
  fixture::TempDir dir;
  fixture::writeText(dir / "f", "hello");
  // The same digest is accepted in upper and lower case. A digest differing in one digit is
  // rejected.
  EXPECT_TRUE(utils::IsMD5Equal(dir / "f", "5D41402ABC4B2A76B9719D911017C592"));
  EXPECT_TRUE(utils::IsMD5Equal(dir / "f", "5d41402abc4b2a76b9719d911017c592"));
  EXPECT_FALSE(utils::IsMD5Equal(dir / "f", "5d41402abc4b2a76b9719d911017c593"));
}

// The cleanup prints a notice, deletes the named partial file and exits with status 1.
TEST(ProductDownload, InterruptCleanupTellsDeletesAndEnds) {
  fixture::TempDir dir;
  fixture::writeText(dir / "part.zip", "partial");
  utils::ProductInfo info;
  info.PName = "orvexmx";
  info.PVersion = "3.2.0";
  stub::Outcome o = stub::Capture([&] { utils::cleanupIfPDownloadInterrupted(info, dir / "part.zip"); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "Interrupt signal received. Deleting the temp files...\n\n");
  EXPECT_FALSE(fixture::exists(dir / "part.zip"));
}

}  // namespace
