/*
 * Tests for reading the update list. Pure functions derive the current update level and the newest
 * log from log file names. JSON replies decode into list records, with hyphenated keys mapped to
 * fields. Calls against a TLS stub check the request paths, the authorization, the sorting by
 * timestamp and how refusals are handled. ListTest points the global configuration at the stub for
 * each test and puts it back afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/listing.h"
#include "update/records_json.h"
#include "utils/json.h"

// The level is the number before "_update", or a bare number. An empty list gives -1. A name
// without a readable number, or one too large for int64, counts as 0. A negative prefix is kept as
// given. The newest log is the name with the highest level; on a tie, the first name listed is
// kept.
TEST(UpdateLevel, FromTheNamesOfTheUpdateLogs) {
  struct Case {
    std::vector<std::string> names;
    int64_t level;
    std::string newest;
  };
  const Case cases[] = {
      {{}, -1, ""},
      {{"500_update", "700_update"}, 700, "700_update"},
      {{"700_update", "500_update"}, 700, "700_update"},
      {{"900", "700_update"}, 900, "900"},
      {{"notes.txt"}, 0, "notes.txt"},
      {{"notes.txt", "300_update"}, 300, "300_update"},
      {{"1655113197000_update", "999_update"}, 1655113197000, "1655113197000_update"},
      {{"_update", "12x_update", " 5_update"}, 0, "_update"},
      {{"99999999999999999999_update", "3_update"}, 3, "3_update"},
      {{"-5_update"}, -5, "-5_update"},
  };
  for (const Case& c : cases) {
    // The names are joined into one label, so a failure shows which case broke.
    std::string label;
    for (const auto& n : c.names) label += n + ",";
    EXPECT_EQ(update::UpdateLevelFromNames(c.names), c.level) << label;
    EXPECT_EQ(update::NewestUpdateLog(c.names), c.newest) << label;
  }
}

// Keys the records do not know, such as "x", are ignored. DecodeJsonRecord returns an empty
// optional on success and an error when a field has the wrong type.
TEST(UpdateListRecords, DecodedFromTheListReply) {
  update::UpdatesResponse r;
  ASSERT_FALSE(utils::DecodeJsonRecord(
      R"({"updates":[{"update-no":"0002","md5-sum":"ab","update-type":"regular",)"
      R"("download-url":"https://h/x/ORVEX-TALVEK-UPDATE-4.4.0-0002.zip","timestamp":200,"jwt":"j",)"
      R"("lifecycle-state":"released","is-partial":true,"modified-files":["a"],"added-files":["b","c"],)"
      R"("removed-files":[]}],"jwt":"t","platform-name":"talvek","platform-version":"4.4.0",)"
      R"("environment":"production","update-summary-message":"s","update-security-message":"sec","x":1})",
      r));
  ASSERT_EQ(r.Updates.size(), 1u);
  const update::UpdatesInfo& u = r.Updates[0];
  EXPECT_EQ(u.UpdateNo, "0002");
  EXPECT_EQ(u.MD5, "ab");
  EXPECT_EQ(u.UpdateType, "regular");
  EXPECT_EQ(u.DownloadURL, "https://h/x/ORVEX-TALVEK-UPDATE-4.4.0-0002.zip");
  EXPECT_EQ(u.Timestamp, 200);
  EXPECT_EQ(u.JWT, "j");
  EXPECT_EQ(u.LifecycleState, "released");
  EXPECT_TRUE(u.IsPartial);
  EXPECT_EQ(u.ValidModifiedFiles, std::vector<std::string>{"a"});
  EXPECT_EQ(u.ValidAddedFiles, (std::vector<std::string>{"b", "c"}));
  EXPECT_TRUE(u.ValidRemovedFiles.empty());
  EXPECT_EQ(r.JWT, "t");
  EXPECT_EQ(r.PlatformName, "talvek");
  EXPECT_EQ(r.PlatformVersion, "4.4.0");
  EXPECT_EQ(r.Environment, "production");
  EXPECT_EQ(r.UpdateSummaryMessage, "s");
  EXPECT_EQ(r.UpdateSecurityMessage, "sec");

  update::UpdatesResponse bad;
  EXPECT_TRUE(utils::DecodeJsonRecord(R"({"updates":[{"timestamp":"soon"}]})", bad).has_value());
}

// The list request against a TLS stub of the service.
#include "config/config.h"
#include "tls_stub_server.h"

namespace {

// The global in-place configuration is copied at construction and restored in TearDown, so the
// stub repository set up here never leaks into other tests.
class ListTest : public testing::Test {
 protected:
  stub::Server service;
  config::InPlaceConfig saved = config::inPlaceConfig;
  // "/api" is the repository URL, and the five arguments passed to the calls below follow as path
  // segments in order.
  const std::string listPath = "/api/updates/3.1.0/list/orvexmx/3.2.0/main/-1/600";

  void SetUp() override {
    utils::UpdateRepository repo;
    repo.Enabled = true;
    repo.URL = service.URL("/api");
    repo.AccessToken = "ACCESS-1";
    config::inPlaceConfig.Repositories = {{"orvex", repo}};
  }
  void TearDown() override { config::inPlaceConfig = saved; }
};

// The service lists updates out of order. The required list comes back sorted by timestamp, each
// Filename is the last segment of its download URL, and the request carries the repository's
// access token.
TEST_F(ListTest, RequiredListSortedByTimestamp) {
  service.Reply("GET", listPath, 200,
                R"({"updates":[)"
                R"({"update-no":"0003","timestamp":30,"download-url":"https://h/u/ORVEX-TALVEK-UPDATE-4.4.0-0003.zip"},)"
                R"({"update-no":"0001","timestamp":10,"download-url":"https://h/u/ORVEX-TALVEK-UPDATE-4.4.0-0001.zip"},)"
                R"({"update-no":"0002","timestamp":20,"download-url":"https://h/u/ORVEX-TALVEK-UPDATE-4.4.0-0002.zip"}],)"
                R"("platform-name":"talvek","platform-version":"4.4.0","jwt":"t"})");
  update::UpdatesInfoResult r;
  stub::Outcome o = stub::Capture([&] { r = update::GetUpdatesInfo("orvexmx", "3.2.0", "main", -1, 600); });
  ASSERT_EQ(o.status, -1) << o.err;
  ASSERT_EQ(r.required.UpdatesList.size(), 3u);
  EXPECT_EQ(r.required.UpdatesList[0].UpdateNo, "0001");
  EXPECT_EQ(r.required.UpdatesList[2].UpdateNo, "0003");
  EXPECT_EQ(r.required.UpdatesList[2].Filename, "ORVEX-TALVEK-UPDATE-4.4.0-0003.zip");
  EXPECT_EQ(r.updates[0].Timestamp, 10);
  EXPECT_EQ(r.updates[2].Timestamp, 30);
  EXPECT_EQ(r.platformName, "talvek");
  EXPECT_EQ(r.platformVersion, "4.4.0");
  EXPECT_EQ(r.required.JWT, "t");
  EXPECT_EQ(service.Requests().back().Header("Authorization"), "Bearer ACCESS-1");
}

// A 403 or 404 carrying an error record is not fatal: it yields an empty list with the service's
// message.
TEST_F(ListTest, RefusalsGiveAnEmptyListWithTheMessage) {
  for (int status : {403, 404}) {
    service.Reply("GET", listPath, status, R"({"error":{"code":1,"message":"No list for you."}})");
    update::UpdatesResponse r;
    stub::Outcome o = stub::Capture(
        [&] { r = update::getRemoteUpdatesInfoBasedFileList("orvexmx", "3.2.0", "main", -1, 600); });
    ASSERT_EQ(o.status, -1) << status << o.err;
    EXPECT_TRUE(r.Updates.empty());
    EXPECT_EQ(r.UpdateSummaryMessage, "No list for you.");
  }
  // A 404 whose body is not a readable error record ends the run with the connection-problem
  // message.
  service.Reply("GET", listPath, 404, "not json");
  stub::Outcome o =
      stub::Capture([&] { update::getRemoteUpdatesInfoBasedFileList("orvexmx", "3.2.0", "main", -1, 600); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, stub::ConnectionProblem(false));

  // Any other status ends the run, even a 2xx one such as 201.
  service.Reply("GET", listPath, 201, R"({"updates":[]})");
  o = stub::Capture([&] { update::getRemoteUpdatesInfoBasedFileList("orvexmx", "3.2.0", "main", -1, 600); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, stub::ConnectionProblem(false));
}

TEST_F(ListTest, NamesAreOnePathSegmentEach) {
  // The server decodes the path; had the client taken ".." as a step up, the
  // request would have arrived elsewhere.
  service.Reply("GET", "/api/updates/3.1.0/check-updates/my product/../1/../-1/0", 200,
                R"({"message":"m","total-updates":2})");
  utils::CheckUpdateResponse r;
  // Spaces and ".." in the arguments reach the service unchanged as single segments; otherwise the
  // stub's literal path would not match.
  stub::Outcome o = stub::Capture([&] { r = update::GetRemoteCheckUpdates("my product", "../1", "..", 0); });
  ASSERT_EQ(o.status, -1) << o.err;
  EXPECT_EQ(r.TotalUpdates, 2);
}

}  // namespace
