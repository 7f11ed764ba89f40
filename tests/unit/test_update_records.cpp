/*
 * These tests turn a service reply into the required-update response: its entries sorted by
 * timestamp, a filename taken from each download URL, and a map keyed by update number.
 * BuildRequiredUpdateList also carries over the reply's top-level fields.
 * populateRequiredUpdateList fills a response the caller already owns, entry by entry.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/records.h"

namespace {

// Builds a reply entry with only the number, timestamp and optional URL set; every other field
// keeps its default.
update::UpdatesInfo entry(const std::string& no, int64_t ts, const std::string& url = "") {
  update::UpdatesInfo e;
  e.UpdateNo = no;
  e.Timestamp = ts;
  e.DownloadURL = url;
  return e;
}

TEST(RequiredUpdateList, SortsByTimestampAndCarriesTheReplyFields) {
  update::UpdatesResponse reply;
  // The entries arrive out of order (30, 10, 20) and must come out as 10, 20, 30.
  reply.Updates = {entry("0030", 30), entry("0010", 10), entry("0020", 20)};
  reply.JWT = "jwt";
  reply.PlatformName = "talvek";
  reply.PlatformVersion = "4.4.0";
  reply.Environment = "prod";
  reply.UpdateSummaryMessage = "summary";
  reply.UpdateSecurityMessage = "security";

  const utils::UpdateResponse required = update::BuildRequiredUpdateList(reply);

  std::vector<int64_t> order;
  for (const auto& u : required.UpdatesList) order.push_back(u.Timestamp);
  EXPECT_EQ(order, (std::vector<int64_t>{10, 20, 30}));
  EXPECT_EQ(required.UpdatesList.back().UpdateNo, "0030");
  EXPECT_EQ(reply.Updates.front().UpdateNo, "0010");  // the reply keeps its sorted entries
  EXPECT_EQ(required.UpdatesMap.size(), 3u);
  EXPECT_EQ(required.JWT, "jwt");
  EXPECT_EQ(required.PlatformName, "talvek");
  EXPECT_EQ(required.PlatformVersion, "4.4.0");
  EXPECT_EQ(required.Environment, "prod");
  EXPECT_EQ(required.UpdateSummaryMessage, "summary");
  EXPECT_EQ(required.UpdateSecurityMessage, "security");
  // No grace-period message is set on the reply, and the response's one stays empty.
  EXPECT_EQ(required.GracePeriodMessage, "");
}

TEST(RequiredUpdateList, FilenameIsTheLastElementOfTheDownloadURL) {
  struct Case {
    std::string url;
    std::string filename;
  };
  // The filename is whatever follows the last slash. A URL without a slash is kept whole, and one
  // that ends in a slash, or is empty, yields an empty filename.
  const std::vector<Case> cases{
      {"https://127.0.0.1/dl/ORVEX-TALVEK-UPDATE-4.4.0-1234.zip", "ORVEX-TALVEK-UPDATE-4.4.0-1234.zip"},
      {"ORVEX-TALVEK-UPDATE-4.4.0-1.zip", "ORVEX-TALVEK-UPDATE-4.4.0-1.zip"},
      {"https://127.0.0.1/dl/", ""},
      {"", ""},
  };
  for (const auto& c : cases) {
    update::UpdatesResponse reply;
    reply.Updates = {entry("0001", 1, c.url)};
    const auto required = update::BuildRequiredUpdateList(reply);
    ASSERT_EQ(required.UpdatesList.size(), 1u);
    EXPECT_EQ(required.UpdatesList[0].Filename, c.filename) << c.url;
    EXPECT_EQ(required.UpdatesList[0].DownloadURL, c.url);
  }
}

TEST(RequiredUpdateList, DuplicateNumbersStayInTheListAndTheLaterOneIsMapped) {
  update::UpdatesResponse reply;
  // The entry with the same number and the later timestamp, 50, comes first in the reply. After
  // sorting, a.zip (40) precedes b.zip (50). The map holds one key for the number, and the entry
  // stored there has timestamp 50.
  reply.Updates = {entry("0005", 50, "https://127.0.0.1/b.zip"), entry("0005", 40, "https://127.0.0.1/a.zip")};
  const auto required = update::BuildRequiredUpdateList(reply);
  ASSERT_EQ(required.UpdatesList.size(), 2u);
  EXPECT_EQ(required.UpdatesList[0].Filename, "a.zip");
  EXPECT_EQ(required.UpdatesList[1].Filename, "b.zip");
  ASSERT_EQ(required.UpdatesMap.size(), 1u);
  EXPECT_EQ(required.UpdatesMap.at("0005").Timestamp, 50);
}

TEST(RequiredUpdateList, PopulateCopiesEveryFieldOfAnEntry) {
  update::UpdatesResponse reply;
  update::UpdatesInfo e = entry("0007", 70, "https://127.0.0.1/x/u.zip");
  e.MD5 = "abc";
  e.UpdateType = "security";
  e.JWT = "token";
  reply.Updates = {e};
  utils::UpdateResponse required;
  // Unlike BuildRequiredUpdateList, this call writes into a response created by the test.
  update::populateRequiredUpdateList(reply, required);
  ASSERT_EQ(required.UpdatesList.size(), 1u);
  const auto& info = required.UpdatesList[0];
  EXPECT_EQ(info.UpdateNo, "0007");
  EXPECT_EQ(info.MD5, "abc");
  EXPECT_EQ(info.UpdateType, "security");
  EXPECT_EQ(info.Timestamp, 70);
  EXPECT_EQ(info.Filename, "u.zip");
  EXPECT_EQ(info.JWT, "token");
}

}  // namespace
