// The request layer against a real TLS server on the loopback address.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "server/request.h"
#include "tls_stub_server.h"
#include "utils/request.h"

namespace {

using stub::ConnectionProblem;
using stub::Capture;

// Error-shaped reply body; several tests check that its message is decoded into ErrorResponse.
const std::string errorBody = R"({"error":{"code":404,"message":"no such channel"}})";

// Repository record holding only an access token, which GET and POST send as a bearer
// Authorization header.
utils::UpdateRepository repo() {
  utils::UpdateRepository r;
  r.AccessToken = "ACCESS-1";
  return r;
}

// Each test gets its own TLS stub server on the loopback address.
class RequestTest : public testing::Test {
 protected:
  stub::Server service;
};

// Each status either hands the reply back to the caller or ends the run with status 1. With
// verbose mode on, the status line is always logged. 400 and 401 add a session warning and 404 a
// not-found warning, yet the body is still decoded; 403 adds nothing. 429 reports busy servers.
// Any other status, including 204 and a redirect without a target, is reported as a problem on the
// server side.
TEST_F(RequestTest, StatusTable) {
  const std::string busy =
      "orvex-update: servers are busy at the moment. Please try again later.\n"
      "if you continue to have this problem, please report to Orvex at https://support.example\n";
  struct Case {
    int status;
    int exit;             // -1: the caller gets the reply
    std::string stderr_;  // in verbose mode
  };
  const std::vector<Case> cases = {
      {200, -1, "Status Code: 200 OK\n"},
      {201, -1, "Status Code: 201 Created\n"},
      {202, -1, "Status Code: 202 Accepted\n"},
      {403, -1, "Status Code: 403 Forbidden\n"},
      {400, -1, "Status Code: 400 Bad Request\norvex-update: your session has timed out\n"},
      {401, -1, "Status Code: 401 Unauthorized\norvex-update: your session has timed out\n"},
      {404, -1, "Status Code: 404 Not Found\norvex-update: resource not found\n"},
      {429, 1, "Status Code: 429 Too Many Requests\n" + busy},
      {500, 1, "Status Code: 500 Internal Server Error\n" + ConnectionProblem(false)},
      {204, 1, "Status Code: 204 No Content\n" + ConnectionProblem(false)},
      {302, 1, "Status Code: 302 Found\n" + ConnectionProblem(false)},  // a redirect without a target
      {418, 1, "Status Code: 418 I'm a teapot\n" + ConnectionProblem(false)},
  };
  stub::Verbose verbose;
  for (const Case& c : cases) {
    const std::string path = "/s" + std::to_string(c.status);
    // A 204 reply carries no body, so it gets an empty one.
    service.Reply("GET", path, c.status, c.status == 204 ? "" : errorBody);
    utils::ErrorResponse body;
    stub::Outcome o = Capture([&] {
      utils::Reply reply = server::InvokeGETRequest(service.URL(path), repo());
      EXPECT_EQ(reply.StatusCode(), c.status);
      utils::ProcessResponseFromServer(reply, body);
    });
    EXPECT_EQ(o.status, c.exit) << c.status;
    EXPECT_EQ(o.err, c.stderr_) << c.status;
    EXPECT_EQ(o.out, "") << c.status;
    if (c.exit == -1) {
      // Only statuses that return reach decoding, so only they can be checked for the decoded
      // message.
      EXPECT_EQ(body.Error.Message, "no such channel") << c.status;
    }
  }
  // Quiet without verbose mode: only exits print.
  utils::DisableVerboseMode();
  service.Reply("GET", "/quiet", 401, errorBody);
  stub::Outcome o = Capture([&] { server::InvokeGETRequest(service.URL("/quiet"), repo()); });
  // Once verbose mode is off, a 401 neither exits nor prints anything.
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.err, "");
}

// Requests are recorded in sending order. GET asks for JSON and POST sends a JSON body. A download
// sends no Accept header, and sends Authorization only as a bearer of a non-empty token.
TEST_F(RequestTest, BuildersSendTheirHeaders) {
  service.Reply("GET", "/get", 200, "{}");
  service.Reply("POST", "/post", 200, "{}");
  service.Reply("GET", "/file", 200, "bytes", "application/zip");
  server::InvokeGETRequest(service.URL("/get"), repo()).Close();
  server::InvokePOSTRequest(service.URL("/post"), R"({"a":1})", repo()).Close();
  utils::InvokeDownloadRequest(service.URL("/file"), "", utils::UpdateDownloadTimeLimit).Close();
  utils::InvokeDownloadRequest(service.URL("/file"), "JWT-9", utils::UpdateDownloadTimeLimit).Close();

  std::vector<stub::Recorded> seen = service.Requests();
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].method, "GET");
  EXPECT_EQ(seen[0].Header("Authorization"), "Bearer ACCESS-1");
  EXPECT_EQ(seen[0].Header("Accept"), "application/json");
  EXPECT_EQ(seen[1].method, "POST");
  EXPECT_EQ(seen[1].Header("Authorization"), "Bearer ACCESS-1");
  EXPECT_EQ(seen[1].Header("Content-Type"), "application/json");
  EXPECT_EQ(seen[1].body, R"({"a":1})");
  EXPECT_FALSE(seen[2].HasHeader("Authorization"));
  EXPECT_FALSE(seen[2].HasHeader("Accept"));
  EXPECT_EQ(seen[3].Header("Authorization"), "Bearer JWT-9");
}

// An untrusted certificate fails the TLS handshake, so the server records no request. Trust is
// restored straight after the capture so later tests are unaffected.
TEST_F(RequestTest, UntrustedCertificateIsAConnectionFailure) {
  service.Reply("GET", "/x", 200, "{}");
  stub::Server::TrustCertificate(false);
  stub::Outcome o = Capture([&] { server::InvokeGETRequest(service.URL("/x"), repo()); });
  stub::Server::TrustCertificate(true);
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, ConnectionProblem(true));
  EXPECT_TRUE(service.Requests().empty());
}

TEST_F(RequestTest, MissingCABundleIsAConnectionFailure) {
  // The CA bundle path is taken from this variable when ReloadSettings runs.
  setenv("ORVEX_UPDATE_CA_FILE", "/nonexistent/ca.pem", 1);
  config::ReloadSettings();
  stub::Verbose verbose;
  stub::Outcome o = Capture([&] { server::InvokeGETRequest(service.URL("/x"), repo()); });
  stub::Server::TrustCertificate(true);
  EXPECT_EQ(o.status, 1);
  // In verbose mode the connection failure names the bundle path that could not be loaded.
  EXPECT_NE(o.err.find("orvex-update: unable to connect to Orvex Update\n"), std::string::npos);
  EXPECT_NE(o.err.find("unable to load the CA bundle '/nonexistent/ca.pem'"), std::string::npos);
}

TEST_F(RequestTest, MalformedURLAndClosedPortAreConnectionFailures) {
  // Neither an unparsable URL nor loopback port 1 reaches the stub; both end as connection
  // failures with status 1.
  for (std::string url : {std::string("not a url"), std::string("https://127.0.0.1:1/x")}) {
    stub::Outcome o = Capture([&] { server::InvokeGETRequest(url, repo()); });
    EXPECT_EQ(o.status, 1) << url;
    EXPECT_EQ(o.err, ConnectionProblem(true)) << url;
  }
}

// One handler delays its headers by 1500 ms and the other stalls mid-body for the same time. With
// a 600 ms limit both must fail in under 1400 ms. That shows the limit also covers reading the
// body, not only waiting for headers.
TEST_F(RequestTest, SlowReplyEndsAtTheTimeLimit) {
  service.On("GET", "/slow-headers", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    res.set_content("{}", "application/json");
  });
  service.On("GET", "/slow-body", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("application/json", [](size_t offset, httplib::DataSink& sink) {
      // 9 is the length of this fragment, a JSON prefix that can never complete.
      if (offset == 0) return sink.write("{\"error\":", 9);
      std::this_thread::sleep_for(std::chrono::milliseconds(1500));
      sink.done();
      return true;
    });
  });
  // The shortened time limits hold for the lifetime of this object.
  stub::ShortTimeLimits limits(std::chrono::milliseconds(600));
  for (const char* path : {"/slow-headers", "/slow-body"}) {
    auto start = std::chrono::steady_clock::now();
    stub::Outcome o = Capture([&] {
      utils::Reply reply = server::InvokeGETRequest(service.URL(path), repo());
      utils::ErrorResponse body;
      utils::ProcessResponseFromServer(reply, body);
    });
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_EQ(o.status, 1) << path;
    EXPECT_EQ(o.err, ConnectionProblem(true)) << path;
    EXPECT_LT(took, std::chrono::milliseconds(1400)) << path;
  }
}

// Each body fails to decode. ProcessServerResponse returns a fixed message and marks the reply
// used. ProcessResponseFromServer instead exits with status 1 and, in verbose mode, logs the
// decoder's own error after that message. It then reports a server-side problem, never the
// unable-to-connect line.
TEST_F(RequestTest, UndecodableBodies) {
  struct Case {
    std::string body;
    std::string verbose;  // the decoder's error, as logged
  };
  const std::vector<Case> cases = {
      {"", "unexpected end of input"},
      {"<html>busy</html>", "syntax error"},
      {"[1,2]", "cannot decode array into a record"},
      {R"({"error":{"code":"x"}})", "field \"error.code\": cannot decode string into an integer"},
      {R"({"error":{"code":1.5}})", "field \"error.code\": cannot decode number 1.5 into an integer"},
      {R"({"error":"text"})", "field \"error\": cannot decode string into a record"},
      {R"({"error":{"message":7}})", "field \"error.message\": cannot decode number into a text"},
  };
  for (const Case& c : cases) {
    service.Reply("GET", "/bad", 200, c.body);
    // ProcessServerResponse gives the error back.
    utils::Reply reply = server::InvokeGETRequest(service.URL("/bad"), repo());
    utils::ErrorResponse v;
    EXPECT_EQ(utils::ProcessServerResponse(reply, v), "there is an error processing the response from Orvex Update")
        << c.body;
    EXPECT_TRUE(reply.Used());
    // ProcessResponseFromServer ends the run, the decoder's error in the verbose log.
    stub::Verbose verbose;
    stub::Outcome o = Capture([&] {
      utils::Reply r = server::InvokeGETRequest(service.URL("/bad"), repo());
      utils::ProcessResponseFromServer(r, v);
    });
    EXPECT_EQ(o.status, 1) << c.body;
    EXPECT_NE(o.err.find("there is an error processing the response from Orvex Update "), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(c.verbose), std::string::npos) << o.err;
    EXPECT_NE(o.err.find(ConnectionProblem(false)), std::string::npos) << c.body;
    EXPECT_EQ(o.err.find("unable to connect"), std::string::npos) << c.body;
  }
}

// Keys match exactly first, then in any case. "ERROR", "Code" and "MESSAGE" still fill the fields,
// and an exact "message" wins over an earlier "Message". Null values keep the defaults, and
// unknown keys, nested or not, are skipped.
TEST_F(RequestTest, JsonKeysMatchExactlyFirstThenInAnyCase) {
  struct Case {
    std::string body;
    int64_t code;
    std::string message;
  };
  const std::vector<Case> cases = {
      {R"({"ERROR":{"Code":7,"MESSAGE":"shout"},"extra":[1,{"x":null}]})", 7, "shout"},
      {R"({"error":{"Message":"second","message":"exact"}})", 0, "exact"},
      {R"({"error":{"code":null,"message":null}})", 0, ""},
      {R"({"unknown":true})", 0, ""},
  };
  for (const Case& c : cases) {
    service.Reply("GET", "/keys", 200, c.body);
    utils::Reply reply = server::InvokeGETRequest(service.URL("/keys"), repo());
    utils::ErrorResponse v;
    // An empty result is success, even when no known key was present.
    ASSERT_EQ(utils::ProcessServerResponse(reply, v), std::nullopt) << c.body;
    EXPECT_EQ(v.Error.Code, c.code) << c.body;
    EXPECT_EQ(v.Error.Message, c.message) << c.body;
  }
}

// A reply body can be read only once. A second ReadAll returns an error. ProcessResponseFromServer
// on the consumed reply exits as a connection failure.
TEST_F(RequestTest, ReplyBodyIsReadOnce) {
  service.Reply("GET", "/once", 200, R"({"error":{"message":"m"}})");
  utils::Reply reply = server::InvokeGETRequest(service.URL("/once"), repo());
  std::string body;
  EXPECT_EQ(reply.ReadAll(body), std::nullopt);
  EXPECT_EQ(body, R"({"error":{"message":"m"}})");
  EXPECT_EQ(reply.ReadAll(body), "the reply body has already been read");
  stub::Outcome o = Capture([&] {
    utils::ErrorResponse v;
    utils::ProcessResponseFromServer(reply, v);
  });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, ConnectionProblem(true));
}

// A body of `size` bytes of a repeating pattern, produced piece by piece.
void serveLarge(stub::Server& s, const std::string& path, size_t size) {
  // Pieces are at most 32 KiB, and byte i of the whole body is 'a' + i % 26, so any offset can be
  // checked afterwards.
  s.On("GET", path, [size](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(size, "application/zip", [](size_t offset, size_t length, httplib::DataSink& sink) {
      std::string piece(std::min<size_t>(length, 32 * 1024), '\0');
      for (size_t i = 0; i < piece.size(); ++i) piece[i] = char('a' + (offset + i) % 26);
      return sink.write(piece.data(), piece.size());
    });
  });
}

TEST_F(RequestTest, DownloadStreamsIntoAFile) {
  // 5 MiB plus 123 bytes, so the final piece is a partial one.
  const size_t size = 5 * 1024 * 1024 + 123;
  serveLarge(service, "/dist.zip", size);
  utils::Reply reply = utils::InvokeDownloadRequest(service.URL("/dist.zip"), "JWT", utils::ProductDownloadTimeLimit);
  ASSERT_EQ(reply.ContentLength(), int64_t(size));
  EXPECT_EQ(reply.Header("content-TYPE"), "application/zip");

  // The process id in the name keeps parallel test runs from sharing the file.
  const std::string path = (std::filesystem::temp_directory_path() / ("orvex-dl-" + std::to_string(getpid()))).string();
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  size_t progressed = 0, calls = 0, largest = 0;
  // The callback receives the byte count of each write, and the counts must add up to the
  // advertised size.
  utils::Error err = reply.WriteBodyTo(fd, [&](size_t n) {
    progressed += n;
    ++calls;
    largest = std::max(largest, n);
  });
  ::close(fd);
  EXPECT_EQ(err, std::nullopt);
  EXPECT_EQ(progressed, size);
  EXPECT_GT(calls, 10u);
  EXPECT_LE(largest, 64u * 1024);  // through a fixed buffer, never whole
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  std::string bytes = content.str();
  ASSERT_EQ(bytes.size(), size);
  // Spot checks of the first, second, middle and last bytes against the pattern.
  for (size_t i : {size_t(0), size_t(1), size / 2, size - 1}) EXPECT_EQ(bytes[i], char('a' + i % 26)) << i;
  std::filesystem::remove(path);
}

// The advertised body is 1 GiB. Finishing within 3 s shows Close drops the reply after the
// headers, and the reply still counts as used.
TEST_F(RequestTest, SizeProbeClosesWithoutReadingTheBody) {
  serveLarge(service, "/big.zip", size_t(1) << 30);
  auto start = std::chrono::steady_clock::now();
  utils::Reply reply = utils::InvokeDownloadRequest(service.URL("/big.zip"), "", utils::ProductSizeProbeTimeLimit);
  EXPECT_EQ(reply.ContentLength(), int64_t(1) << 30);
  reply.Close();
  EXPECT_TRUE(reply.Used());
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

// A chunked reply has no Content-Length header, so ContentLength is empty, yet ReadAll still
// delivers the whole body.
TEST_F(RequestTest, ContentLengthAbsentOrUnparsable) {
  service.On("GET", "/chunked", [](const httplib::Request&, httplib::Response& res) {
    res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
      if (offset == 0) return sink.write("abc", 3);
      sink.done();
      return true;
    });
  });
  utils::Reply reply = utils::InvokeDownloadRequest(service.URL("/chunked"), "", utils::LicenseFetchTimeLimit);
  EXPECT_EQ(reply.Header("Content-Length"), std::nullopt);
  EXPECT_EQ(reply.ContentLength(), std::nullopt);
  std::string body;
  EXPECT_EQ(reply.ReadAll(body), std::nullopt);
  EXPECT_EQ(body, "abc");
}

// Three ways a transfer stops. The callback returns an error after 100000 bytes, which ends the
// read with that error before 1 MiB. The callback throws Exit, which propagates and still marks
// the reply used. Writing to /dev/full fails with a message starting with "write " and the given
// name.
TEST_F(RequestTest, SinkErrorsAndExceptionsStopTheTransfer) {
  serveLarge(service, "/stream", 1 << 20);
  {
    utils::Reply reply = utils::InvokeDownloadRequest(service.URL("/stream"), "", utils::UpdateDownloadTimeLimit);
    size_t seen = 0;
    utils::Error err = reply.ReadBody([&](std::string_view piece) -> utils::Error {
      seen += piece.size();
      if (seen > 100000) return std::string("disk full");
      return std::nullopt;
    });
    EXPECT_EQ(err, "disk full");
    EXPECT_LT(seen, size_t(1 << 20));
  }
  {
    utils::Reply reply = utils::InvokeDownloadRequest(service.URL("/stream"), "", utils::UpdateDownloadTimeLimit);
    EXPECT_THROW(reply.ReadBody([](std::string_view) -> utils::Error { throw utils::Exit{1}; }), utils::Exit);
    EXPECT_TRUE(reply.Used());
  }
  {
    int fd = ::open("/dev/full", O_WRONLY);
    ASSERT_GE(fd, 0);
    utils::Reply reply = utils::InvokeDownloadRequest(service.URL("/stream"), "", utils::UpdateDownloadTimeLimit);
    utils::Error err = reply.WriteBodyTo(fd, {}, "/dev/full");
    ::close(fd);
    ASSERT_TRUE(err.has_value());
    EXPECT_EQ(err->rfind("write /dev/full: ", 0), 0u) << *err;
  }
}

// The 302 has a target, so it is followed and its own body is ignored; the decoded message comes
// from the second response.
TEST_F(RequestTest, RedirectsAreFollowed) {
  service.On("GET", "/moved", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect(service.URL("/here"), 302);
    res.set_content("redirect body", "text/plain");
  });
  service.Reply("GET", "/here", 200, R"({"error":{"message":"arrived"}})");
  utils::Reply reply = server::InvokeGETRequest(service.URL("/moved"), repo());
  EXPECT_EQ(reply.StatusCode(), 200);
  utils::ErrorResponse v;
  utils::ProcessResponseFromServer(reply, v);
  EXPECT_EQ(v.Error.Message, "arrived");
}

// With httpsOnly set, an https URL succeeds. A plain http URL fails, and so does an https one that
// redirects to http, each with an error mentioning http.
TEST_F(RequestTest, HttpsOnlyRefusesPlainLinksAndRedirects) {
  service.On("GET", "/to-plain", [this](const httplib::Request&, httplib::Response& res) {
    res.set_redirect("http://127.0.0.1:" + std::to_string(service.Port()) + "/pkg.zip", 302);
  });
  service.Reply("GET", "/pkg.zip", 200, "zip", "application/zip");
  utils::Request request;
  request.httpsOnly = true;

  // One Reply is reused for every send; TrySendRequest fills it and returns an empty error on
  // success.
  utils::Reply reply;
  request.url = service.URL("/pkg.zip");
  EXPECT_EQ(utils::TrySendRequest(request, utils::NoTimeLimit, reply), std::nullopt);
  EXPECT_EQ(reply.StatusCode(), 200);
  // Closing before the next send releases the first reply.
  reply.Close();

  for (std::string url : {"http://127.0.0.1:" + std::to_string(service.Port()) + "/pkg.zip", service.URL("/to-plain")}) {
    request.url = url;
    utils::Error err = utils::TrySendRequest(request, utils::NoTimeLimit, reply);
    ASSERT_TRUE(err.has_value()) << url;
    EXPECT_NE(err->find("http"), std::string::npos) << *err;
  }
}

// Pairs are sorted by name. Spaces become '+', reserved characters and non-ASCII bytes are
// percent-encoded, and '~' stays as it is. An empty form gives an empty string.
TEST(RequestForm, EncodedSortedByName) {
  EXPECT_EQ(utils::EncodeForm({{"username", "a+b@x.io"}, {"grant_type", "password"}, {"password", "p w&=%é~"}}),
            "grant_type=password&password=p+w%26%3D%25%C3%A9~&username=a%2Bb%40x.io");
  EXPECT_EQ(utils::EncodeForm({}), "");
}

// Without a detail the output is ConnectionProblem(false). With a detail it is
// ConnectionProblem(true) when quiet. In verbose mode it is the connect line, then the detail
// itself, then ConnectionProblem(false).
TEST(RequestExit, ConnectionProblemLines) {
  stub::Server::TrustCertificate(true);
  stub::Outcome plain = Capture([] { utils::HandleUnableToConnectErrorAndExit(); });
  EXPECT_EQ(plain.status, 1);
  EXPECT_EQ(plain.err, ConnectionProblem(false));
  stub::Outcome quiet = Capture([] { utils::HandleUnableToConnectErrorAndExit(std::string("dial tcp: refused")); });
  EXPECT_EQ(quiet.err, ConnectionProblem(true));
  stub::Verbose verbose;
  stub::Outcome loud = Capture([] { utils::HandleUnableToConnectErrorAndExit(std::string("dial tcp: refused")); });
  EXPECT_EQ(loud.err,
            "orvex-update: unable to connect to Orvex Update\ndial tcp: refused\n" + ConnectionProblem(false));
}

}  // namespace
