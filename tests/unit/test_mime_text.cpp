#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "mime/text.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

class TextFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mime-text-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  fs::path dir_;
};

TEST_F(TextFileTest, FirstLineDecides) {
  struct Case {
    const char* name;
    std::string bytes;
    bool text;
  };
  const std::string limit(mime::FirstLineLimit, '\0');
  const std::vector<Case> cases{
      {"empty", "", true},
      {"empty first line", "\n\x00\x01\x02PK\x03\x04"s, true},
      {"properties", "# settings\r\nport=9443\n", true},
      {"xml", "<?xml version=\"1.0\"?>\n<a/>\n", true},
      {"html", "<!DOCTYPE html>\n<html></html>\n", true},
      {"no line feed", "key=value", true},
      {"binary after the first line", "#!/bin/sh\n\x00\x01\x02"s, true},
      {"zip", "PK\x03\x04\x14\x00\x00\x00"s, false},
      // A PNG's first line is its signature up to "\r\n", and "\x89PNG" alone sniffs as text.
      {"png", "\x89PNG\r\n\x1A\n\x00\x00"s, true},
      {"gif", "GIF89a\x01\x00\x01\x00"s, false},
      {"pdf", "%PDF-1.4\n", false},
      {"control bytes", "\x01\x02\x03\n", false},
      // The carriage return before the line feed is not sniffed: without it the
      // UTF-16 mark lacks its two further bytes and the zero byte is binary.
      {"carriage return dropped", "\xFE\xFF\x00\r\nabc"s, false},
      {"utf-16 mark", "\xFE\xFF\x00\x41\n"s, true},
      // A first line too long to read counts as empty.
      {"longest first line", limit.substr(1) + "\n", false},
      {"too long first line", limit + "\n", true},
      {"too long without line feed", limit, true},
      {"longest unterminated", limit.substr(1), false},
  };
  for (const Case& c : cases) {
    const mime::TextTest got = mime::IsTextFile(write("f", c.bytes));
    EXPECT_FALSE(got.error) << c.name << ": " << got.error.value_or("");
    EXPECT_EQ(got.text, c.text) << c.name;
  }
}

TEST_F(TextFileTest, UnreadableFiles) {
  const std::string missing = (dir_ / "missing.xml").string();
  mime::TextTest got = mime::IsTextFile(missing);
  EXPECT_EQ(got.error, "open " + missing + ": No such file or directory");
  EXPECT_TRUE(got.missing);
  EXPECT_FALSE(got.text);

  // A directory opens but cannot be read: an error, never "empty, so text".
  got = mime::IsTextFile(dir_.string());
  EXPECT_EQ(got.error, "read " + dir_.string() + ": Is a directory");
  EXPECT_FALSE(got.missing);
  EXPECT_FALSE(got.text);
}

TEST(FirstLineSniffsAsText, AnyTextType) {
  EXPECT_TRUE(mime::FirstLineSniffsAsText(""));
  EXPECT_TRUE(mime::FirstLineSniffsAsText("<html>"));
  EXPECT_TRUE(mime::FirstLineSniffsAsText("<?xml version=\"1.0\"?>"));
  EXPECT_TRUE(mime::FirstLineSniffsAsText("\xFF\xFE\x41\x00"s));
  EXPECT_FALSE(mime::FirstLineSniffsAsText("%!PS-Adobe-3.0"));
  EXPECT_FALSE(mime::FirstLineSniffsAsText("GIF89a"));
}

}  // namespace
