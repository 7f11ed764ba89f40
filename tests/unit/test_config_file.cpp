/*
 * Tests the update configuration file and the paths derived from it. They cover creating a file
 * with a fresh identifier, and serialising and parsing a record without loss, including texts YAML
 * cannot hold as written. They also check loading with its exact validation and failure messages,
 * writing that either replaces the whole file or keeps the old one, picking the enabled
 * repository, and the layout paths with their refused names. Failures end the run by throwing
 * utils::Exit, which exitOf catches while capturing standard error.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <regex>

#include "config/config.h"
#include "config/layout.h"
#include "files_fixture.h"
#include "utils/messages.h"

namespace {

// Runs f, expecting it to end the run; gives the status and what went to stderr.
template <class F>
std::pair<int, std::string> exitOf(F f) {
  testing::internal::CaptureStderr();
  // The status stays -1 when f returns normally, so a case that should have ended the run fails
  // its status check.
  int status = -1;
  try {
    f();
  } catch (const utils::Exit& e) {
    status = e.status;
  }
  return {status, testing::internal::GetCapturedStderr()};
}

// repoYaml fills the placeholders for repository a; b always has every value, so only a's values
// and the enabled flags vary.
const char* kRepo = R"(repositories:
  a:
    enabled: %A%
    name: A
    url: %URL%
    tokenurl: %TOKEN%
    appkey: %KEY%
  b:
    enabled: %B%
    url: https://b
    tokenurl: https://b/token
    appkey: k
)";

std::string repoYaml(bool a, bool b, std::string url = "https://a", std::string token = "https://a/token",
                     std::string key = "key") {
  std::string s = kRepo;
  auto sub = [&](const std::string& from, const std::string& to) { s = std::regex_replace(s, std::regex(from), to); };
  sub("%A%", a ? "true" : "false");
  sub("%B%", b ? "true" : "false");
  // An empty value is written as "" because a key with nothing after its colon reads as null in
  // YAML, not as an empty text.
  sub("%URL%", url.empty() ? "\"\"" : url);
  sub("%TOKEN%", token.empty() ? "\"\"" : token);
  sub("%KEY%", key.empty() ? "\"\"" : key);
  return s;
}

}  // namespace

TEST(ConfigFile, CreatedFileHasEveryKeyModeAndAFreshUuid) {
  fixture::TempDir dir;
  std::filesystem::create_directories(dir / "prod/updates");
  config::InPlaceConfig first = config::CreateConfigFile(dir / "prod", dir / "home/.orvex-updates");
  std::string text = fixture::readText(dir / "prod/updates/config.yaml");
  // The file is created with mode 0600, readable by its owner only.
  EXPECT_EQ(fixture::permOf(dir / "prod/updates/config.yaml"), 0600u);
  for (const char* key : {"username: \"\"", "channel: \"\"", "active.prod:", "orvex.updates:", "uuid:", "repositories:",
                          "  orvex:", "    enabled: true", "    name: Orvex Update Repository", "    url:",
                          "    tokenurl:", "    appkey:", "    refreshtoken: \"\"", "    accesstoken: \"\"", "product:",
                          "  pattern: \"\"", "  kernel-version: \"\"", "  last.backup: \"\"", "  last.backup.size: 0",
                          "  default.md5: \"\""})
    EXPECT_NE(text.find(key), std::string::npos) << key;
  // The identifier must be a lowercase random (version 4) UUID.
  EXPECT_TRUE(std::regex_match(first.UUID, std::regex("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}")));
  EXPECT_EQ(first.Repositories.at("orvex").AppKey.size(), 76u);
  // A second creation in the same place gives a new UUID instead of reusing the first.
  config::InPlaceConfig second = config::CreateConfigFile(dir / "prod", dir / "home/.orvex-updates");
  EXPECT_NE(first.UUID, second.UUID);
  // Keys appear in the record's order.
  EXPECT_LT(text.find("username"), text.find("channel"));
  EXPECT_LT(text.find("uuid"), text.find("repositories"));
  EXPECT_LT(text.find("repositories"), text.find("product:"));
}

TEST(ConfigFile, RoundTripKeepsEveryFieldAndDropsUnknownKeys) {
  config::InPlaceConfig c;
  c.Username = "a@b.c";
  c.Channel = "full";
  c.ActiveProdDir = "/p";
  c.InPlaceHome = "/h";
  c.UUID = "u";
  c.Repositories["zeta"] = {false, "Z", "https://z", "https://z/t", "k", "r", "a"};
  // A name with a colon, a token with a quote and an empty token check quoting both ways.
  c.Repositories["alpha"] = {true, "A: colon", "https://a", "https://a/t", "k2", "", "tok'en"};
  // 1234567890123 exceeds 2^32 (4294967296), so the field holding it must keep 64 bits to read
  // back.
  c.Product = {"orvexmx-3.2.0", "orvexmx", "3.2.0", "4.4.0", "/b/x-1", 1234567890123LL, "abc"};
  std::string text = config::SerializeConfig(c);
  EXPECT_LT(text.find("alpha"), text.find("zeta"));  // repositories sorted
  EXPECT_EQ(config::ParseConfig(text), c);
  // An unknown key is ignored rather than failing the parse.
  EXPECT_EQ(config::ParseConfig(text + "extra: 1\n"), c);
}

// A product under a Latin-1 directory name, or a text with a noncharacter: where
// the text needs quoting, the YAML writer would put U+FFFD in their place, and
// the next run would work on another path.
TEST(ConfigFile, TextsThatAreNoYamlTextReadBackExactly) {
  config::InPlaceConfig c;
  c.ActiveProdDir = "/opt/caf\xe9 #1/orvexmx-3.2.0";
  c.InPlaceHome = "/home/u/.orvex-updates: \xef\xbf\xbe";
  c.Repositories["r\x7f\xff"] = {true, "\x7f\xef\xb7\x90", "https://n", "t", "k", "", ""};
  c.Product.Name = "orvexmx";
  const std::string text = config::SerializeConfig(c);
  EXPECT_EQ(config::ParseConfig(text), c);
  EXPECT_NE(text.find("name: orvexmx\n"), std::string::npos);  // other texts as before
}

// YAML limits a simple key to 1024 characters as written; quoting and escaping
// can take a shorter name past it, and the file would not read back.
TEST(ConfigFile, LongRepositoryNamesReadBack) {
  // There are three cases. 300 bytes written as four characters each make 1200. 1020 + 3 = 1023
  // characters plus two quotes make 1025. 1500 plain characters are over the limit as they stand.
  const std::string escaped(300, '\x01');  // each byte written as \x01
  const std::string quoted = std::string(1020, 'n') + ": #";
  const std::string over(1500, 'o');
  for (const std::string& name : {escaped, quoted, over}) {
    config::InPlaceConfig c;
    c.Repositories[name] = {true, "N", "https://n", "", "", "", ""};
    // "zz" sorts after each long name, so the entry that follows a long key must also read.
    c.Repositories["zz"] = {false, "Z", "", "", "", "", ""};
    c.Product.Name = "orvexmx";
    EXPECT_EQ(config::ParseConfig(config::SerializeConfig(c)), c) << name.size();
  }
}

TEST(ConfigFile, MissingKeysLoadEmpty) {
  // Username and product keys are absent from this text.
  config::InPlaceConfig c = config::ParseConfig(repoYaml(true, false));
  EXPECT_EQ(c.Username, "");
  EXPECT_EQ(c.Product.LastBackUpSize, 0);
  EXPECT_EQ(c.Repositories.size(), 2u);
}

TEST(ConfigFile, LoadValidatesWithExactMessages) {
  struct Case {
    std::string yaml;
    std::string message;
  };
  fixture::TempDir dir;
  const std::string updates = dir / "prod/updates";
  const std::string shown = "orvex-update: ";
  // Messages name config.yaml under the record's own active.prod, which these files lack.
  std::vector<Case> cases = {
      {repoYaml(true, true), shown + "found multiple enabled repositories in 'updates/config.yaml'. Only one can be "
                                     "enabled at a given time. \n"},
      {repoYaml(false, false), shown + "no enabled repository found in 'updates/config.yaml'. At leaset one repository "
                                       "should be enabled.\n"},
      {repoYaml(true, false, "", "", ""), shown + "invalid repository found. Missing value for 'url' element.\n"},
      {repoYaml(true, false, "https://a", "", ""),
       shown + "invalid repository found. Missing value for 'tokenurl' element.\n"},
      {repoYaml(true, false, "https://a", "https://a/t", ""),
       shown + "invalid repository found. Missing value for 'appkey' element.\n"},
  };
  // Validation reports only the first missing value, in the order url, tokenurl, appkey: the third
  // case lacks all three but names url.
  for (const auto& c : cases) {
    // writeText makes the missing directories, and each case replaces the previous file.
    fixture::writeText(updates + "/config.yaml", c.yaml);
    auto [status, err] = exitOf([&] { config::LoadInPlaceConfig(updates); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, c.message);
  }
}

TEST(ConfigFile, LoadFailures) {
  fixture::TempDir dir;
  const std::string updates = dir / "updates";
  std::filesystem::create_directories(updates);
  auto [s1, e1] = exitOf([&] { config::LoadInPlaceConfig(updates); });
  EXPECT_EQ(s1, 1);
  EXPECT_EQ(e1, "orvex-update: config.yaml not found\n");

  // The cases are an unclosed flow sequence, a number where a map is wanted, a top-level sequence,
  // and a text where a number is wanted.
  for (const char* bad : {"repositories: [1, 2\n", "repositories: 5\n", "- a\n- b\n", "product:\n  last.backup.size: x\n"}) {
    fixture::writeText(updates + "/config.yaml", bad);
    auto [s, e] = exitOf([&] { config::LoadInPlaceConfig(updates); });
    EXPECT_EQ(s, 1) << bad;
    // The reason text varies with the parser, so only the prefix at position 0 is matched.
    EXPECT_EQ(e.rfind("orvex-update: unable to load in-place configuration from '" + updates +
                          "/config.yaml'. reason: ",
                      0),
              0u)
        << e;
  }
}

TEST(ConfigFile, WriteReplacesWholeFileAndLeavesNoTemporary) {
  fixture::TempDir dir;
  const std::string path = dir / "config.yaml";
  // The old file is longer and readable by all: a write in place without truncation would leave
  // its tail, and the mode must still end up 0600.
  fixture::writeText(path, std::string(10000, 'x'), 0644);
  config::InPlaceConfig c;
  c.Username = "u";
  config::WriteConfigFile(c, path);
  EXPECT_EQ(config::ParseConfig(fixture::readText(path)), c);
  EXPECT_EQ(fixture::permOf(path), 0600u);
  // Only config.yaml may remain, so no temporary file is left beside it.
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path)) (void)e, ++n;
  EXPECT_EQ(n, 1u);
}

TEST(ConfigFile, FailedWriteKeepsTheOldFile) {
  fixture::TempDir dir;
  const std::string path = dir / "config.yaml";
  fixture::writeText(path, "old");
  // A file size limit makes the write fail part-way, as a full disk would.
  struct rlimit saved;
  getrlimit(RLIMIT_FSIZE, &saved);
  // Ignoring SIGXFSZ makes a write over the limit fail with an error instead of ending the
  // process.
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 300;  // room for the captured message, not for the file
  setrlimit(RLIMIT_FSIZE, &small);
  config::InPlaceConfig big;
  // The 1000 characters of user name exceed the 300-byte limit.
  big.Username = std::string(1000, 'u');
  auto [status, err] = exitOf([&] { config::WriteConfigFile(big, path); });
  // Limit and signal are restored before any assertion, so the test's own output is not cut off.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, SIG_DFL);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err.rfind("orvex-update: unable to write to file '" + path + "' reason: ", 0), 0u) << err;
  // The old content survives because the failed new text never replaces this path.
  EXPECT_EQ(fixture::readText(path), "old");
  size_t n = 0;
  for (auto& e : std::filesystem::directory_iterator(dir.path)) (void)e, ++n;
  EXPECT_EQ(n, 1u);  // no temporary left behind
}

TEST(ConfigFile, GetEnabledRepo) {
  config::InPlaceConfig c;
  // With no repositories the name is empty, and the run does not end.
  EXPECT_EQ(c.GetEnabledRepo().first, "");
  c.Repositories["a"] = {};
  utils::UpdateRepository b;
  b.Enabled = true;
  c.Repositories["b"] = b;
  EXPECT_EQ(c.GetEnabledRepo().first, "b");
  c.Repositories["a"].Enabled = true;
  // Two enabled entries end the run.
  auto [status, err] = exitOf([&] { c.GetEnabledRepo(); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(err,
            "orvex-update: more than one enabled repositories in in-place configuration file. Only one can be enabled "
            "at a given time. \n");
}

TEST(Layout, PathsAndRefusedNames) {
  config::InPlaceConfig c;
  c.ActiveProdDir = "/p";
  c.InPlaceHome = "/h/.orvex-updates";
  c.UUID = "id";
  c.Product.Pattern = "orvexmx-3.2.0";
  EXPECT_EQ(config::PristineZip(c), "/h/.orvex-updates/products/orvexmx-3.2.0/orvexmx-3.2.0.zip");
  EXPECT_EQ(config::PreviousDist(c), "/h/.orvex-updates/products/orvexmx-3.2.0/id/orvexmx-3.2.0-previous");
  EXPECT_EQ(config::ConflictsFile(c), "/h/.orvex-updates/products/orvexmx-3.2.0/id/conflicts.yaml");
  EXPECT_EQ(config::BackupDir(c, 17), "/h/.orvex-updates/backup/orvexmx-3.2.0-17");
  EXPECT_EQ(config::UnpackedUpdateDir(c, "N", "V", "A.zip"), "/h/.orvex-updates/updates/tmp/N/V/A.zip");
  EXPECT_EQ(config::UpdateArchiveName("4.4.0", "1234"), "ORVEX-TALVEK-UPDATE-4.4.0-1234.zip");
  c.Product = {};
  c.UUID = "";
  EXPECT_EQ(config::ConflictsFile(c), "/h/.orvex-updates/products/conflicts.yaml");  // empty parts skipped
  // A name with a slash, or one of the dot names, could lead out of the cache directory, so each
  // ends the run with status 1.
  for (const char* bad : {"a/b", "..", "."}) {
    auto [status, err] = exitOf([&] { config::UpdateCacheDir(c, bad, "4.4.0"); });
    EXPECT_EQ(status, 1) << bad;
    EXPECT_EQ(err, std::string("orvex-update: illegal name '") + bad + "' received from Orvex Update\n");
  }
  // A pattern that climbs out of the products directory is refused the same way.
  c.Product.Pattern = "../../etc";
  auto [status, err] = exitOf([&] { config::ProductDir(c); });
  EXPECT_EQ(status, 1);
}
