/*
 * Checks how a product pattern splits into name and version, the capture groups of the version
 * expression, the archive file name and the decoding of the product details record. In the table a
 * .zip ending is dropped and leading zeros in numbers are removed. The user part after the third
 * number stays, while the part from + on is dropped. A pattern with no three-number version, or
 * with a number that overflows, stays whole as the name.
 */
#include <gtest/gtest.h>

#include <string>

#include "utils/json.h"
#include "utils/productinfo.h"

TEST(ProductPattern, SplitIntoNameAndVersion) {
  struct Case {
    std::string pattern, name, version;
  };
  // "rel3.2.0x" still yields 3.2.0, but "v3.2.0-beta" yields none. So what surrounds the numbers
  // decides whether a version is found at all.
  const Case cases[] = {
      {"orvexmx-3.2.0", "orvexmx", "3.2.0"},
      {"orvexmx-3.2.0.zip", "orvexmx", "3.2.0"},
      {"my-product-3.2.0.abc+1500000000000.full", "my-product", "3.2.0.abc"},
      {"orvexmx", "orvexmx", ""},
      {"orvexmx-latest", "orvexmx-latest", ""},
      {"orvexmx-latest.zip", "orvexmx-latest", ""},
      {"orvexmx-03.002.0010", "orvexmx", "3.2.10"},
      {"orvexmx-v3.2.0-beta", "orvexmx-v3.2.0-beta", ""},
      {"orvexmx-rel3.2.0x", "orvexmx", "3.2.0"},
      {"orvexmx-3.2", "orvexmx-3.2", ""},
      {"orvexmx-3.2.0+77", "orvexmx", "3.2.0"},
      {"orvexmx-", "orvexmx-", ""},
      {".zip", "", ""},
      {"-1.2.3", "", "1.2.3"},
      {"orvexmx-99999999999999999999.1.1", "orvexmx-99999999999999999999.1.1", ""},
  };
  for (const Case& c : cases) {
    auto [name, version] = utils::ExtractProductInfo(c.pattern);
    EXPECT_EQ(name, c.name) << c.pattern;
    EXPECT_EQ(version, c.version) << c.pattern;
  }
}

TEST(ProductPattern, VersionGrammarHasSixGroupsInOrder) {
  std::smatch m;
  const std::string text = "x 1.22.333.u1+4444.ch5 y";
  // The expression matches inside surrounding text. Group 0 is the whole version, followed by
  // exactly six groups in order.
  ASSERT_TRUE(std::regex_search(text, m, utils::ProductVersionRegex));
  ASSERT_EQ(m.size(), 7u);
  EXPECT_EQ(m[0].str(), "1.22.333.u1+4444.ch5");
  const char* groups[] = {"1", "22", "333", "u1", "4444", "ch5"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(m[i + 1].str(), groups[i]) << i;

  utils::VersionParts parts = utils::GetProductVersionParts("4.0.12.abc");
  EXPECT_TRUE(parts.matched);
  EXPECT_EQ(parts.major, 4);
  EXPECT_EQ(parts.minor, 0);
  EXPECT_EQ(parts.release, 12);
  EXPECT_EQ(parts.user, "abc");
  // Two numbers are not enough for a match.
  EXPECT_FALSE(utils::GetProductVersionParts("4.0").matched);
}

TEST(ProductPattern, FileNameOfTheDownload) {
  EXPECT_EQ(utils::GetProductFileName("orvexmx", "3.2.0"), "orvexmx-3.2.0.zip");
}

TEST(ProductDetails, DecodesTheReply) {
  utils::ProductInfo info;
  // An empty result means success; unknown keys such as "other" are ignored.
  ASSERT_FALSE(utils::DecodeJsonRecord(
      R"({"product-name":"orvexmx","product-version":"3.2.0","kernel-version":"4.4.0","qex-supported":true,)"
      R"("is-subscribed":true,"download-url":"https://h/d.zip","jwt":"a.b.c","md5":"ABC","other":1})",
      info));
  EXPECT_EQ(info.PName, "orvexmx");
  EXPECT_EQ(info.PVersion, "3.2.0");
  EXPECT_EQ(info.KernelVersion, "4.4.0");
  EXPECT_TRUE(info.QEXSupported);
  EXPECT_TRUE(info.Subscription);
  EXPECT_EQ(info.DownloadURL, "https://h/d.zip");
  EXPECT_EQ(info.JWT, "a.b.c");
  EXPECT_EQ(info.MD5, "ABC");

  utils::ProductInfo missing;
  // Missing keys keep their defaults, but a string where a boolean belongs is an error.
  ASSERT_FALSE(utils::DecodeJsonRecord(R"({"product-name":"x"})", missing));
  EXPECT_FALSE(missing.QEXSupported);
  EXPECT_TRUE(utils::DecodeJsonRecord(R"({"qex-supported":"yes"})", missing).has_value());
}
