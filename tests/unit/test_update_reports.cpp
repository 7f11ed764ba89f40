// The reports of a completed merge against a TLS stub of the service.
#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "config/layout.h"
#include "files_fixture.h"
#include "tls_stub_server.h"
#include "update/reports.h"
#include "utils/jwt.h"
#include "utils/updatelog.h"

namespace {

// The stub answers only POST requests on this path. The PDF bytes include a NUL and a 0xff byte,
// so the string is built with its explicit length of 19, which lets the tests see whether the file
// is written byte for byte.
const std::string reportPath = "/api/qexadmin/3.0.0/email";
const std::string pdfBytes("%PDF-1.4\n\x00\xff binary\n", 19);

// A JWT whose payload names the account's e-mail (the signature is not read).
std::string jwtFor(const std::string& email) {
  // Only the payload is encoded. The header and signature segments below are fixed strings.
  const std::string payload = "{\"email\":\"" + email + "\",\"oxid\":\"OX-1\"}";
  // This is unpadded base64url encoding. Each byte shifts eight bits into value, and every
  // complete six-bit group is emitted. For example, '{' (0x7B, 01111011) emits 011110, which is 30
  // or 'e', and keeps two bits for the next group.
  static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
  std::string out;
  int bits = 0, value = 0;
  for (unsigned char c : payload) {
    value = (value << 8) | c;
    bits += 8;
    while (bits >= 6) {
      out.push_back(alphabet[(value >> (bits - 6)) & 63]);
      bits -= 6;
    }
  }
  // Leftover bits are padded with zero bits on the right to make a last character, and no '='
  // follows.
  if (bits > 0) out.push_back(alphabet[(value << (6 - bits)) & 63]);
  return "eyJhbGciOiJIUzI1NiJ9." + out + ".c2ln";
}

utils::UpdateInfo info(const std::string& no, int64_t ts) {
  utils::UpdateInfo u;
  u.UpdateNo = no;
  u.Timestamp = ts;
  return u;
}

class ReportsTest : public testing::Test {
 protected:
  stub::Server service;
  fixture::TempDir product;
  config::InPlaceConfig cfg;
  utils::UpdateRepository repo;
  utils::UpdateResponse list;

  // The configured username matches the e-mail placed in the JWT, which is what makes the summary
  // mention the e-mail in the first test.
  void SetUp() override {
    cfg.Username = "user@example.com";
    cfg.Channel = "main";
    cfg.ActiveProdDir = product.path;
    cfg.Product.Name = "orvexmx";
    cfg.Product.Version = "3.2.0";
    repo.URL = service.URL("/api");
    repo.AccessToken = "ACCESS-1";
    list.PlatformName = "talvek";
    list.PlatformVersion = "4.4.0";
    list.JWT = jwtFor("user@example.com");
    list.UpdatesList = {info("0001", 100), info("0002", 200), info("0003", 300)};
  }

  // An empty disposition sends no Content-Disposition header at all. The status defaults to 200,
  // and the body is always the PDF bytes.
  void replyWith(const std::string& disposition, int status = 200) {
    service.On("POST", reportPath, [=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      if (!disposition.empty()) res.set_header("Content-Disposition", disposition);
      res.set_content(pdfBytes, "application/pdf");
    });
  }
};

TEST_F(ReportsTest, ThreeUpdatesLeaveThePDFTheLogAndTheSummary) {
  // The service's filename climbs out of the directory. Only its last element may be used, and the
  // file must land inside the summary directory.
  replyWith("attachment; filename=\"../../outside/dir/summary-300.pdf\"");
  product::UpdateSummary summary;
  stub::Outcome o = stub::Capture([&] { summary = update::GenerateReports(cfg, -1, 300, repo, list); });
  // A status of -1 means the call returned without reaching the exit path.
  ASSERT_EQ(o.status, -1) << o.err;
  EXPECT_EQ(o.err, "");

  // The request: exact body, the access token, JSON.
  auto requests = service.Requests();
  ASSERT_EQ(requests.size(), 1u);
  // The body is compact JSON with a trailing newline. The start and end timestamps are the -1 and
  // 300 passed to GenerateReports.
  EXPECT_EQ(requests[0].body,
            "{\"product-name\":\"orvexmx\",\"product-version\":\"3.2.0\",\"platform-name\":\"talvek\","
            "\"platform-version\":\"4.4.0\",\"channel\":\"main\",\"diff-mode\":false,\"timestamp-start\":-1,"
            "\"timestamp-end\":300}\n");
  EXPECT_EQ(requests[0].Header("Authorization"), "Bearer ACCESS-1");
  EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");

  // The PDF under the last element of the name, inside summary.
  const std::string summaryDir = config::SummaryDir(cfg);
  EXPECT_EQ(summary.SummaryPDFFile, "summary-300.pdf");
  EXPECT_EQ(fixture::readText(summaryDir + "/summary-300.pdf"), pdfBytes);
  EXPECT_EQ(fixture::permOf(summaryDir + "/summary-300.pdf"), 0644u);
  EXPECT_FALSE(fixture::exists(product / "outside"));

  // The log, named after the last update, with the first and last timestamps.
  const std::string logPath = config::QexDir(cfg) + "/300_update";
  EXPECT_EQ(fixture::permOf(logPath), 0644u);
  const std::string yaml = fixture::readText(logPath);
  utils::UpdateLog log;
  ASSERT_FALSE(utils::ParseUpdateLog(yaml, log)) << yaml;
  EXPECT_EQ(log.Username, "user@example.com");
  EXPECT_EQ(log.ProductName, "orvexmx");
  EXPECT_EQ(log.ProductVersion, "3.2.0");
  EXPECT_EQ(log.PlatformName, "talvek");
  EXPECT_EQ(log.PlatformVersion, "4.4.0");
  EXPECT_EQ(log.InstalledUpdates, (std::vector<std::string>{"0001", "0002", "0003"}));
  EXPECT_EQ(log.StartTimestamp, 100);
  EXPECT_EQ(log.EndTimestamp, 300);
  EXPECT_EQ(log.Channel, "main");
  std::vector<std::string> keys;
  // The loop collects top-level keys, meaning lines that do not start with a space, so the
  // indented items of installed-updates are left out. The check pins both the set of keys and
  // their order.
  for (size_t pos = 0; pos < yaml.size();) {
    size_t end = yaml.find('\n', pos);
    std::string line = yaml.substr(pos, end - pos);
    if (!line.empty() && line[0] != ' ') keys.push_back(line.substr(0, line.find(':')));
    pos = end + 1;
  }
  EXPECT_EQ(keys, (std::vector<std::string>{"username", "updated-time", "product-name", "product-version",
                                            "platform-name", "platform-version", "installed-updates",
                                            "start-timestamp", "end-timestamp", "channel"}));
  // The updated time must be a date and time with a Z or a numeric offset; its value is not
  // compared.
  EXPECT_TRUE(std::regex_match(log.Date, std::regex(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d))")))
      << log.Date;

  // The e-mail line appears because the configured username equals the address in the JWT payload.
  EXPECT_EQ(o.out,
            "Preparing summary...\n"
            "Building updated product...\n"
            "\nUpdate summary:"
            "\n  Update count: 3\n"
            "\n  * More information about updates are available inside the above product archive."
            "\n  Update summary (pdf): (" +
                summaryDir + ")/summary-300.pdf\n"
                             "  * The above update summary has also been emailed to [user@example.com].\n");
}

TEST_F(ReportsTest, WithoutHeaderTheNameFollowsTheEndLevel) {
  replyWith("");
  // Under this comparison the username and the JWT's e-mail differ only in case, and that is
  // enough to drop the e-mail line from the output.
  cfg.Username = "User@example.com";  // differs in case: not the same account
  list.UpdateSecurityMessage = "Apply soon.";
  // The count reports the list's two entries even though both carry the same number. The security
  // message is printed right after the count.
  list.UpdatesList = {info("0007", 700), info("0007", 700)};
  stub::Outcome o = stub::Capture([&] { update::GenerateReports(cfg, 500, 700, repo, list); });
  ASSERT_EQ(o.status, -1) << o.err;
  // Without a header, the file is named after the end level, 700.
  EXPECT_EQ(fixture::readText(config::SummaryDir(cfg) + "/update-summary-700.pdf"), pdfBytes);
  EXPECT_TRUE(fixture::exists(config::QexDir(cfg) + "/700_update"));
  EXPECT_EQ(o.out,
            "Preparing summary...\n"
            "Building updated product...\n"
            "\nUpdate summary:"
            "\n  Update count: 2\n"
            "  Apply soon."
            "\n  * More information about updates are available inside the above product archive."
            "\n  Update summary (pdf): (" +
                config::SummaryDir(cfg) + ")/update-summary-700.pdf\n");
}

// A 404 ends the run with status 1 and the standard connection-problem line.
TEST_F(ReportsTest, NotFoundEndsWithTheConnectionProblem) {
  replyWith("", 404);
  stub::Outcome o = stub::Capture([&] { update::GenerateReports(cfg, -1, 300, repo, list); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, stub::ConnectionProblem(false));
  // The merge is complete: its update log is written before the summary is asked for.
  EXPECT_TRUE(fixture::exists(config::QexDir(cfg) + "/300_update"));
}

TEST(SummaryFileName, TheServiceNameReducedToItsLastElement) {
  struct Case {
    std::optional<std::string> header;
    std::string name;
  };
  // Missing, empty or unparsable headers fall back to update-summary followed by the end level.
  // The parameter name is matched regardless of case, and both slash and backslash count as
  // separators. filename* is percent-decoded and preferred over filename before the name is cut
  // down. Names that reduce to "", "." or ".." fall back as well.
  const Case cases[] = {
      {std::nullopt, "update-summary-42.pdf"},
      {"attachment; filename=\"report.pdf\"", "report.pdf"},
      {"inline; FILENAME=report.pdf", "report.pdf"},
      {"attachment; filename=\"/etc/passwd\"", "passwd"},
      {"attachment; filename=\"a/b/../../c.pdf\"", "c.pdf"},
      {"attachment; filename=\"..\\\\..\\\\win.pdf\"", "win.pdf"},
      {"attachment; filename=\"dir/\"", "update-summary-42.pdf"},
      {"attachment; filename=\"..\"", "update-summary-42.pdf"},
      {"attachment; filename=\".\"", "update-summary-42.pdf"},
      {"attachment; filename=\"\"", "update-summary-42.pdf"},
      {"attachment; filename*=UTF-8''%2E%2E%2Fup.pdf; filename=plain.pdf", "up.pdf"},
      {"attachment; filename*=UTF-8''r%C3%A9sum%C3%A9.pdf", "r\xC3\xA9sum\xC3\xA9.pdf"},
      {"attachment", "update-summary-42.pdf"},
      {"attachment; name=x.pdf", "update-summary-42.pdf"},
      {"attachment; filename=\"broken.pdf", "update-summary-42.pdf"},
      {"", "update-summary-42.pdf"},
  };
  for (const Case& c : cases) EXPECT_EQ(update::SummaryFileName(c.header, 42), c.name) << c.header.value_or("none");
}

}  // namespace
