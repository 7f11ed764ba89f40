/*
 * Table-driven tests of mime::DetectContentType, which names a buffer's type from its leading
 * bytes. It recognises HTML and XML after optional whitespace, PDF, PostScript, byte order marks,
 * images, audio, video, fonts and archives. Without a signature it returns UTF-8 plain text, or
 * application/octet-stream if the buffer holds a binary control byte. Separate tests walk every
 * byte below 0x80 and show that only the first 512 bytes count.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "mime/sniff.h"

using namespace std::string_literals;

namespace {

struct Case {
  const char* name;
  std::string data;
  const char* type;
};

// Expected types shared by many cases; HTML and plain text carry a UTF-8 charset, and the binary
// type carries none.
const char* html = "text/html; charset=utf-8";
const char* text = "text/plain; charset=utf-8";
const char* binary = "application/octet-stream";

std::vector<Case> cases() {
  // 506 spaces plus <HTML> make exactly 512 bytes, so the closing > is the last byte read and the
  // tag matches. One more space pushes it to byte 513, and the buffer is then plain text.
  const std::string ws(506, ' ');
  // The table also pins down edge cases. An HTML tag needs a space or > right after its name, so
  // <html followed by a tab, and <!--x-->, stay plain text. A vertical tab is neither skipped
  // whitespace nor text, so it makes the buffer binary. An MP4 needs its leading box size to fit
  // the data and its brand among the major or compatible brands. With size 0x10, the mp42 at bytes
  // 12 to 15 is only the minor version. A 0x40 box over 20 bytes fails.
  return {
      {"empty", "", text},
      {"binary bytes", "\x01\x02\x03", binary},
      {"plain text", "Hello, world\n", text},

      // HTML: any letter case, leading whitespace skipped, a tag-terminating byte required.
      {"doctype", "<!DOCTYPE HTML PUBLIC>", html},
      {"doctype lower case", "<!doctype html>", html},
      {"mixed case tag", "<HtMl><bOdY>blah</body></html>", html},
      {"leading whitespace", " \t\n\x0C\r<html>", html},
      {"head", "<head>", html},
      {"script", "<script>", html},
      {"iframe", "<IFRAME src=x>", html},
      {"h1", "<h1>", html},
      {"div", "<div class=a>", html},
      {"font", "<font>", html},
      {"table", "<table>", html},
      {"anchor", "<a href=x>", html},
      {"style", "<style>", html},
      {"title", "<title>", html},
      {"bold", "<b>", html},
      {"body", "<body>", html},
      {"line break", "<br>", html},
      {"paragraph", "<p>x", html},
      {"comment", "<!-- x -->", html},
      {"comment without terminator", "<!--x-->", text},
      {"tag without terminator", "<HTML", text},
      {"tag ended by a tab", "<html\t>", text},
      {"longer tag name", "<HTMLX>", text},
      {"vertical tab is no whitespace", "\x0B<html>", binary},
      {"terminator inside the cut", ws + "<HTML>", html},
      {"terminator beyond the cut", ws + " <HTML>", text},

      // XML, PDF, PostScript.
      {"xml", "<?xml version=\"1.0\"?><a/>", "text/xml; charset=utf-8"},
      {"xml after whitespace", "\r\n  <?xml version=\"1.0\"?>", "text/xml; charset=utf-8"},
      {"xml is case-sensitive", "<?XML version=\"1.0\"?>", text},
      {"pdf", "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n", "application/pdf"},
      {"pdf after whitespace", " %PDF-1.4", text},
      {"postscript", "%!PS-Adobe-3.0\n", "application/postscript"},

      // Byte order marks: a UTF-16 mark needs two further bytes.
      {"utf-16be", "\xFE\xFF\x00\x41"s, "text/plain; charset=utf-16be"},
      {"utf-16le", "\xFF\xFE\x41\x00"s, "text/plain; charset=utf-16le"},
      {"utf-8", "\xEF\xBB\xBF\x01\x02"s, text},
      {"short utf-16be mark", "\xFE\xFF", text},
      {"short utf-16be mark with zero", "\xFE\xFF\x00"s, binary},

      // Images.
      {"icon", "\x00\x00\x01\x00\x01\x00"s, "image/x-icon"},
      {"cursor", "\x00\x00\x02\x00\x01\x00"s, "image/x-icon"},
      {"bmp", "BM\x01\x02"s, "image/bmp"},
      {"gif87a", "GIF87a\x01", "image/gif"},
      {"gif89a", "GIF89a\x01", "image/gif"},
      {"webp", "RIFF\x01\x02\x03\x04WEBPVP8 "s, "image/webp"},
      {"png", "\x89PNG\r\n\x1A\n\x00\x00\x00\rIHDR"s, "image/png"},
      {"jpeg", "\xFF\xD8\xFF\xE0\x00\x10JFIF"s, "image/jpeg"},

      // Audio and video.
      {"aiff", "FORM\x00\x01\x02\x03" "AIFFCOMM"s, "audio/aiff"},
      {"mp3 with id3", "ID3\x03\x00"s, "audio/mpeg"},
      {"ogg", "OggS\x00\x02"s, "application/ogg"},
      {"midi", "MThd\x00\x00\x00\x06\x00\x01"s, "audio/midi"},
      {"avi", "RIFF\x01\x02\x03\x04" "AVI LIST"s, "video/avi"},
      {"wave", "RIFF\x01\x02\x03\x04WAVEfmt "s, "audio/wave"},
      {"mp4 major brand", "\x00\x00\x00\x18" "ftypmp42\x00\x00\x00\x00" "mp42isom<\x06t\xBFmdat"s, "video/mp4"},
      {"mp4 compatible brand", "\x00\x00\x00\x14" "ftypisom\x00\x00\x02\x00" "mp41"s, "video/mp4"},
      {"mp4 only in the version", "\x00\x00\x00\x10" "ftypisommp42"s, binary},
      {"mp4 box longer than data", "\x00\x00\x00\x40" "ftypmp42\x00\x00\x00\x00"s, binary},
      {"webm", "\x1A\x45\xDF\xA3\x9F\x42\x86\x81"s, "video/webm"},

      // Fonts.
      {"embedded opentype", std::string(34, '\x01') + "LP", "application/vnd.ms-fontobject"},
      {"truetype", "\x00\x01\x00\x00\x00\x10"s, "font/ttf"},
      {"opentype", "OTTO\x00\x10"s, "font/otf"},
      {"font collection", "ttcf\x00\x01"s, "font/collection"},
      {"woff", "wOFF\x00\x01"s, "font/woff"},
      {"woff2", "wOF2\x00\x01"s, "font/woff2"},

      // Archives and others.
      {"gzip", "\x1F\x8B\x08\x00"s, "application/x-gzip"},
      {"zip", "PK\x03\x04\x14\x00"s, "application/zip"},
      {"rar 4", "Rar!\x1A\x07\x00\xCF"s, "application/x-rar-compressed"},
      {"rar 5", "Rar!\x1A\x07\x01\x00"s, "application/x-rar-compressed"},
      {"wasm", "\x00" "asm\x01\x00\x00\x00"s, "application/wasm"},
  };
}

TEST(DetectContentType, Signatures) {
  for (const Case& c : cases()) EXPECT_EQ(mime::DetectContentType(c.data), c.type) << c.name;
}

// Each control byte either is binary data or is allowed in text.
TEST(DetectContentType, BinaryDataBytes) {
  for (int b = 0; b < 0x80; ++b) {
    // So tab, line feed, form feed and carriage return (0x09, 0x0A, 0x0C, 0x0D) pass as text, as
    // do escape 0x1B and every printable byte.
    const bool isBinary = b <= 0x08 || b == 0x0B || (b >= 0x0E && b <= 0x1A) || (b >= 0x1C && b <= 0x1F);
    EXPECT_EQ(mime::DetectContentType("ab"s + char(b) + "cd"), isBinary ? binary : text) << b;
  }
  // Bytes 0x7F and above never make a buffer binary, whether or not they form valid UTF-8.
  EXPECT_EQ(mime::DetectContentType("caf\xC3\xA9 \x7F\x80\xFF"), text);
}

// Nothing after the first 512 bytes counts.
TEST(DetectContentType, FirstBytesOnly) {
  // With 512 letters the zero is byte 513 and is ignored; with 511 it is byte 512 and marks the
  // buffer binary.
  EXPECT_EQ(mime::DetectContentType(std::string(512, 'a') + '\0'), text);
  EXPECT_EQ(mime::DetectContentType(std::string(511, 'a') + '\0'), binary);
  // Input of only whitespace matches no signature and has no binary byte, so it is text.
  EXPECT_EQ(mime::DetectContentType(std::string(600, ' ')), text);
}

}  // namespace
