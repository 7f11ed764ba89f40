/*
 * Checks the update log record: it is written as YAML with a fixed key order and read back,
 * parsing accepts unknown or missing keys but fails on values of the wrong type, and times are
 * formatted as RFC 3339 in the local zone. Zone sets the TZ environment variable for one block, so
 * that each time case runs under a known offset and the previous setting is restored afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "utils/updatelog.h"

namespace {

// Sets TZ while it lives.
struct Zone {
  std::string saved;
  // Tells an unset TZ apart from an empty one, so the destructor can unset it again instead of
  // leaving it empty.
  bool had;
  explicit Zone(const char* tz) {
    const char* old = std::getenv("TZ");
    had = old != nullptr;
    if (had) saved = old;
    setenv("TZ", tz, 1);
    // The C library reads TZ only when tzset runs, so without this call the new zone would not
    // apply to later time conversions.
    tzset();
  }
  ~Zone() {
    if (had)
      setenv("TZ", saved.c_str(), 1);
    else
      unsetenv("TZ");
    // Runs again after the restore so later tests see the original zone.
    tzset();
  }
};

}  // namespace

TEST(UpdateLog, SerialisedWithItsKeysInOrder) {
  utils::UpdateLog log;
  log.Username = "user@example.com";
  log.Date = "2022-06-13T11:39:57+02:00";
  log.ProductName = "orvexmx";
  log.ProductVersion = "3.2.0";
  log.PlatformName = "talvek";
  log.PlatformVersion = "4.4.0";
  log.InstalledUpdates = {"0001", "0002", "0003"};
  log.StartTimestamp = 100;
  log.EndTimestamp = 300;
  log.Channel = "main";
  std::string yaml;
  // An empty Error means success, so ASSERT_FALSE stops the test if serialising fails.
  ASSERT_FALSE(utils::SerializeUpdateLog(log, yaml));
  // Text values are quoted and timestamps are written bare; each installed update is its own
  // quoted list item, so "0001" keeps its zeros when read back.
  EXPECT_EQ(yaml,
            "username: \"user@example.com\"\n"
            "updated-time: \"2022-06-13T11:39:57+02:00\"\n"
            "product-name: \"orvexmx\"\n"
            "product-version: \"3.2.0\"\n"
            "platform-name: \"talvek\"\n"
            "platform-version: \"4.4.0\"\n"
            "installed-updates:\n"
            "  - \"0001\"\n"
            "  - \"0002\"\n"
            "  - \"0003\"\n"
            "start-timestamp: 100\n"
            "end-timestamp: 300\n"
            "channel: \"main\"\n");

  utils::UpdateLog back;
  ASSERT_FALSE(utils::ParseUpdateLog(yaml, back));
  EXPECT_EQ(back.Username, log.Username);
  EXPECT_EQ(back.Date, log.Date);
  EXPECT_EQ(back.InstalledUpdates, log.InstalledUpdates);
  EXPECT_EQ(back.StartTimestamp, 100);
  EXPECT_EQ(back.EndTimestamp, 300);
  EXPECT_EQ(back.Channel, "main");
}

TEST(UpdateLog, ReadLeniently) {
  struct Case {
    std::string text;
    bool ok;
    std::string channel;
  };
  // The cases show that unknown keys are ignored and that absent keys or empty text still succeed.
  // A sequence where text is expected, a non-integer timestamp, a plain scalar document and an
  // unclosed flow sequence all fail.
  const Case cases[] = {
      {"channel: beta\nunknown: 1\n", true, "beta"},
      {"username: u\n", true, ""},
      {"", true, ""},
      {"channel: [a, b]\n", false, ""},
      {"end-timestamp: soon\n", false, ""},
      {"just text\n", false, ""},
      {"channel: [unclosed\n", false, ""},
  };
  for (const Case& c : cases) {
    utils::UpdateLog log;
    // "stale" shows that parsing resets fields the text does not mention: "username: u" expects an
    // empty channel, not the old value.
    log.Channel = "stale";
    utils::Error err = utils::ParseUpdateLog(c.text, log);
    EXPECT_EQ(!err, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(log.Channel, c.channel) << c.text;
    }
  }
}

TEST(UpdateLog, TimeInRFC3339WithTheLocalOffset) {
  const std::time_t t = 1655113197;  // 2022-06-13 09:39:57 UTC
  {
    // A zero offset is printed as "Z", not "+00:00".
    Zone zone("UTC0");
    EXPECT_EQ(utils::FormatRFC3339Local(t), "2022-06-13T09:39:57Z");
  }
  {
    // POSIX TZ signs count west as positive, so "-2" means UTC+2: 09:39:57 plus two hours gives
    // 11:39:57, written with +02:00.
    Zone zone("CEST-2");  // two hours east of UTC
    EXPECT_EQ(utils::FormatRFC3339Local(t), "2022-06-13T11:39:57+02:00");
  }
  {
    Zone zone("NDT+2:30");  // two and a half hours west
    // 09:39:57 minus 2:30 gives 07:09:57; the offset keeps its minutes, as -02:30.
    EXPECT_EQ(utils::FormatRFC3339Local(t), "2022-06-13T07:09:57-02:30");
  }
}
