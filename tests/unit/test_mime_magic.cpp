/*
 * Tests mime::DetectFileMime on files that the MagicMimeTest fixture writes into a per-process
 * temporary directory, and mime::DetectBufferMime on buffers from several threads. The cases cover
 * text formats, scripts, images, PDF and archives. They include a one-entry zip assembled by
 * storedZip, so that a zip and a jar differ only in the first entry's extra field. Only the first
 * mime::DetectLength bytes are examined, and a path that cannot be read as a file yields
 * application/octet-stream.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "mime/magicmime.h"

using namespace std::string_literals;
namespace fs = std::filesystem;

namespace {

// Little-endian: le16(0x1234) gives the bytes 0x34 then 0x12, and le32 writes its low half first.
std::string le16(std::uint16_t v) { return {char(v & 0xFF), char(v >> 8)}; }
std::string le32(std::uint32_t v) { return le16(v & 0xFFFF) + le16(v >> 16); }

// A one-entry stored zip; extra is the first entry's extra field (a jar tool
// marks its first entry with the 0xCAFE header).
std::string storedZip(const std::string& name, const std::string& content, const std::string& extra = "") {
  // CRC, compressed size and uncompressed size; both sizes equal the content length because the
  // entry is stored without compression.
  const std::string sizes = le32(0) + le32(content.size()) + le32(content.size());  // CRC not checked here
  // Local header: signature, version 10, flags 0, method 0 (stored), a zero time and date, the
  // sizes, the name and extra lengths, then the name, extra field and content.
  const std::string local = "PK\x03\x04"s + le16(10) + le16(0) + le16(0) + le32(0) + sizes + le16(name.size()) +
                            le16(extra.size()) + name + extra + content;
  const std::string central = "PK\x01\x02"s + le16(10) + le16(10) + le16(0) + le16(0) + le32(0) + sizes +
                              le16(name.size()) + le16(0) + le16(0) + le16(0) + le16(0) + le32(0) + le32(0) + name;
  // End record: disk numbers 0, one entry on this disk and one in total, then the central
  // directory's size and its offset. The offset is local.size() because the directory directly
  // follows the single local entry at offset 0.
  return local + central + "PK\x05\x06"s + le16(0) + le16(0) + le16(1) + le16(1) + le32(central.size()) +
         le32(local.size()) + le16(0);
}

class MagicMimeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mime-magic-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string write(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_ / name;
    // Binary mode keeps carriage returns and zero bytes exactly as given.
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
  }

  fs::path dir_;
};

TEST_F(MagicMimeTest, Fixtures) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* type;
  };
  // The head is filled exactly, so the 16 zero bytes of long.txt lie just past it.
  const std::string textHead(mime::DetectLength, 'a');
  // An XML file needs the <?xml declaration to be text/xml. A single zero byte already makes a
  // file binary, while a single letter is text.
  const std::vector<Case> cases{
      {"app.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<server><port>9443</port></server>\n", "text/xml"},
      {"plain.xml", "<server>\n  <port>9443</port>\n</server>\n", "text/plain"},
      {"app.json", "{\"port\": 9443, \"hosts\": [\"a\", \"b\"]}\n", "application/json"},
      {"list.json", "[1, 2, 3]\n", "application/json"},
      {"app.properties", "# ports\nserver.port=9443\nserver.host=localhost\n", "text/plain"},
      {"deployment.toml", "[server]\nhostname = \"localhost\"\n", "text/plain"},
      {"start.sh", "#!/bin/sh\necho started\n", "text/x-shellscript"},
      {"start.bat", "@echo off\r\nset X=1\r\n", "text/x-msdos-batch"},
      {"page.html", "<!DOCTYPE html>\n<html><body></body></html>\n", "text/html"},
      {"utf8.txt", "caf\xC3\xA9 na\xC3\xAFve\n", "text/plain"},
      {"utf16.txt", "\xFF\xFEh\x00i\x00\n\x00"s, "text/plain"},
      {"app.js", "\"use strict\";\nconst a = require(\"x\");\nmodule.exports = function() {};\n", "text/javascript"},
      {"app.ini", "[boot loader]\ntimeout=30\n", "text/plain"},
      {"setup.inf", "[Version]\nSignature=\"$CHICAGO$\"\n", "text/plain"},
      {"empty", "", "text/plain"},
      {"newline", "\n", "text/plain"},
      {"one letter", "a", "text/plain"},
      {"one zero byte", "\x00"s, "application/octet-stream"},
      {"data.bin", "\x00\x01\x02\x03\xFF\xFE" "binary\x00"s, "application/octet-stream"},
      {"controls.txt", "hello\x01world\n", "application/octet-stream"},
      {"lib.zip", storedZip("readme.txt", "hello\n"), "application/zip"},
      {"lib.jar", storedZip("META-INF/", "", "\xFE\xCA\x00\x00"s), "application/java-archive"},
      {"logo.png", "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR\x00\x00\x00\x01\x00\x00\x00\x01\x08\x06\x00\x00\x00"s, "image/png"},
      {"doc.pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n", "application/pdf"},
      // Only the head counts: binary bytes after it do not make text binary.
      {"long.txt", textHead + std::string(16, '\0'), "text/plain"},
  };
  for (const Case& c : cases) EXPECT_EQ(mime::DetectFileMime(write(c.name, c.bytes)), c.type) << c.name;
}

// A JSON document cut off by the head limit can no longer be parsed as JSON,
// but it is still text.
TEST_F(MagicMimeTest, LongJsonIsText) {
  std::string json = "{\"values\": [";
  for (int i = 0; i < 2000; ++i) json += std::to_string(i) + ", ";
  json += "0]}\n";
  // The document is 10,906 bytes: 12 for the opening, 10,890 for the numbers 0 to 1999 with their
  // separators, and 4 for the end.
  EXPECT_EQ(mime::DetectFileMime(write("big.json", json)), "text/plain");
}

TEST_F(MagicMimeTest, UnreadableIsBinary) {
  EXPECT_EQ(mime::DetectFileMime((dir_ / "missing.json").string()), "application/octet-stream");
  // A directory, like a missing file, gives no readable content and falls back to the binary type.
  EXPECT_EQ(mime::DetectFileMime(dir_.string()), "application/octet-stream");
}

TEST(DetectBufferMime, SharedAcrossThreads) {
  std::vector<std::thread> threads;
  // Each thread writes only its own slot, so the vector needs no lock; joining before the checks
  // makes the writes visible.
  std::vector<std::string> got(8);
  for (std::size_t i = 0; i < got.size(); ++i)
    threads.emplace_back([&got, i] { got[i] = mime::DetectBufferMime(i % 2 ? "{\"a\": 1}" : "<?xml version=\"1.0\"?><a/>"); });
  for (auto& t : threads) t.join();
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], i % 2 ? "application/json" : "text/xml") << i;
}

}  // namespace
