// A service that stops answering, for every kind of exchange that has a time limit: the
// reply's headers never come, or its body stops half-way. The tool's limits are minutes,
// so the request layer's test override shortens them to half a second; each exchange
// must then end with the connection-problem lines (or its own message) and leave no
// partial file behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "files_fixture.h"
#include "server/request.h"
#include "tls_stub_server.h"
#include "update/download.h"
#include "utils/productdownload.h"
#include "utils/request.h"

namespace {

using namespace std::chrono_literals;

// A body that sends its first piece and then nothing for 1.5 s.
void stallBody(httplib::Response& res, const char* type) {
  // The reply announces 100000 bytes but sends only 1000 at offset 0. The next call sleeps 1.5 s
  // and returns false, which makes cpp-httplib drop the response, so the client sees a body that
  // stops well past the 500 ms limit.
  res.set_content_provider(100000, type, [](size_t offset, size_t, httplib::DataSink& sink) {
    if (offset == 0) {
      std::string piece(1000, 'x');
      return sink.write(piece.data(), piece.size());
    }
    std::this_thread::sleep_for(1500ms);
    return false;
  });
}

// Headers that come only after 1.5 s.
void stallHeaders(httplib::Response& res, const char* type) {
  // Sleeping before set_content holds back the status line and headers too, so the client waits
  // three times its 500 ms limit for any reply.
  std::this_thread::sleep_for(1500ms);
  res.set_content("{}", type);
}

// One row per exchange: method and stallInBody select the route and the kind of stall, run drives
// the client side, and errEnd and leftover say what must be true afterwards.
struct Case {
  const char* name;
  const char* method;
  bool stallInBody;
  // Runs the exchange against url, in the scratch directory dir.
  std::function<void(const std::string& url, const std::string& dir)> run;
  // The end of standard error, and the file that must not exist afterwards ("" for none).
  std::string errEnd;
  // A path relative to the scratch directory.
  std::string leftover;
};

// The name and version match the leftover "orvexmx-3.2.0.zip" that the distribution cases check.
utils::ProductInfo product(const std::string& url) {
  utils::ProductInfo p;
  p.PName = "orvexmx";
  p.PVersion = "3.2.0";
  p.DownloadURL = url;
  p.JWT = "JWT";
  return p;
}

utils::UpdateRepository repo() {
  utils::UpdateRepository r;
  r.AccessToken = "ACCESS";
  return r;
}

// The size check comes first so the subtraction cannot wrap: "ab" against "abc" returns false
// before compare runs.
bool endsWith(const std::string& s, const std::string& end) {
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

TEST(Stalls, EveryTimeLimitedExchangeEndsAndLeavesNoPartialFile) {
  const std::string archive = "ORVEX-TALVEK-UPDATE-4.4.0-0001.zip";
  // The last case leaves errEnd empty, so only the exit status, the time and the missing file are
  // checked; its message is checked by AStalledUpdateDownloadNamesItsCause.
  const Case cases[] = {
      {"service GET, headers", "GET", false,
       [](const std::string& url, const std::string&) {
         // Capture turns the expected utils::Exit into the status that is checked below.
         utils::Reply r = server::InvokeGETRequest(url, repo());
         utils::ErrorResponse body;
         utils::ProcessResponseFromServer(r, body);
       },
       stub::ConnectionProblem(true), ""},
      {"service POST (the report), headers", "POST", false,
       [](const std::string& url, const std::string&) {
         utils::Reply r = server::InvokePOSTRequest(url, "{}", repo());
         std::string body;
         utils::readReplyBody(r, body);
       },
       stub::ConnectionProblem(true), ""},
      {"service POST (the report), body", "POST", true,
       [](const std::string& url, const std::string&) {
         utils::Reply r = server::InvokePOSTRequest(url, "{}", repo());
         std::string body;
         utils::readReplyBody(r, body);
       },
       stub::ConnectionProblem(true), ""},
      {"distribution size probe, headers", "GET", false,
       [](const std::string& url, const std::string&) { utils::GetProductSize(product(url)); },
       stub::ConnectionProblem(true), ""},
      {"distribution download, headers", "GET", false,
       [](const std::string& url, const std::string& dir) { utils::DownloadProductInPlace(product(url), dir, -1); },
       stub::ConnectionProblem(true), "orvexmx-3.2.0.zip"},
      {"distribution download, body", "GET", true,
       [](const std::string& url, const std::string& dir) { utils::DownloadProductInPlace(product(url), dir, -1); },
       stub::ConnectionProblem(true), "orvexmx-3.2.0.zip"},
      {"update archive download, headers", "GET", false,
       [&](const std::string& url, const std::string& dir) {
         // archive is captured by reference; it is declared before the table and lives through the
         // whole loop.
         update::downloadUpdate(archive, url, "talvek", "4.4.0", "JWT", dir);
       },
       stub::ConnectionProblem(true), "talvek/4.4.0/" + archive},
      {"update archive download, body", "GET", true,
       [&](const std::string& url, const std::string& dir) {
         update::downloadUpdate(archive, url, "talvek", "4.4.0", "JWT", dir);
       },
       "", "talvek/4.4.0/" + archive},
  };
  // One server serves every case; routes are only ever added, so each case gets its own path.
  stub::Server service;
  // The 500 ms override stays in force for the whole loop and is cleared when the test ends.
  stub::ShortTimeLimits limits(500ms);
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Gives paths "/stall0", "/stall1" and so on, so a case never reaches an earlier case's
    // handler.
    const std::string path = "/stall" + std::to_string(n++);
    const bool body = c.stallInBody;
    // body is captured by value because the handler runs on the server thread after this
    // iteration's locals are gone.
    service.On(c.method, path, [body](const httplib::Request&, httplib::Response& res) {
      if (body)
        stallBody(res, "application/octet-stream");
      else
        stallHeaders(res, "application/json");
    });
    fixture::TempDir dir;
    // Created for every case that names a leftover file, though only the update archive cases
    // write under talvek/4.4.0.
    if (!c.leftover.empty()) std::filesystem::create_directories(dir / "talvek/4.4.0");
    const auto start = std::chrono::steady_clock::now();
    // o.status stays -1 if run returns without calling Exit.
    stub::Outcome o = stub::Capture([&] { c.run(service.URL(path), dir.path); });
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(o.status, 1);
    // 1400 ms is below the 1500 ms stall, so passing shows the 500 ms limit ended the exchange,
    // not the server's own sleep.
    EXPECT_LT(took, 1400ms) << "the time limit did not end the exchange";
    // An empty errEnd skips the message check.
    if (!c.errEnd.empty()) {
      EXPECT_TRUE(endsWith(o.err, c.errEnd)) << o.err;
    }
    if (!c.leftover.empty()) {
      EXPECT_FALSE(fixture::exists(dir / c.leftover)) << "partial file left";
    }
  }
}

TEST(Stalls, AStalledUpdateDownloadNamesItsCause) {
  stub::Server service;
  service.On("GET", "/archive", [](const httplib::Request&, httplib::Response& res) {
    stallBody(res, "application/zip");
  });
  stub::ShortTimeLimits limits(500ms);
  fixture::TempDir dir;
  std::filesystem::create_directories(dir / "talvek/4.4.0");
  stub::Outcome o = stub::Capture([&] {
    update::downloadUpdate("ORVEX-TALVEK-UPDATE-4.4.0-0001.zip", service.URL("/archive"), "talvek", "4.4.0", "JWT",
                           dir.path);
  });
  EXPECT_EQ(o.status, 1);
  // rfind with position 0 checks only the start of the output, so the reason text after the prefix
  // may vary.
  EXPECT_EQ(o.err.rfind("orvex-update: unable to download updates reason: ", 0), 0u) << o.err;
  // Holds even though the 1000 bytes that did arrive could already have been written.
  EXPECT_FALSE(fixture::exists(dir / "talvek/4.4.0/ORVEX-TALVEK-UPDATE-4.4.0-0001.zip"));
}

}  // namespace
