/*
 * Checks CalculateMD5 on files of known content, and checks that an unreadable file ends the run
 * with an exact message.
 */
#include <gtest/gtest.h>

#include "files_fixture.h"
#include "utils/hash.h"
#include "utils/messages.h"

TEST(Hash, MD5OfFiles) {
  fixture::TempDir dir;
  // A content longer than the read buffer, so that the digest spans several reads.
  std::string big;
  // (3 << 20) / 4 rounds of four bytes make 3145728 bytes, which is 3 MiB.
  for (int i = 0; i < (3 << 20) / 4; ++i) big += "abcd";
  struct Case {
    std::string content;
    std::string md5;
  };
  // Digests come back as lowercase hex text.
  for (const auto& c : std::vector<Case>{{"", "d41d8cd98f00b204e9800998ecf8427e"},
                                         {"abc", "900150983cd24fb0d6963f7d28e17f72"},
                                         {big, "6140ec620dd72ca3d119682af035e56b"}}) {
    fixture::writeText(dir / "f", c.content);
    EXPECT_EQ(utils::CalculateMD5(dir / "f"), c.md5) << c.content.size();
  }
}

TEST(Hash, MissingFileEndsTheRun) {
  testing::internal::CaptureStderr();
  // Failure throws utils::Exit after printing the reason, which names the open call.
  EXPECT_THROW(utils::CalculateMD5("/nonexistent/x.zip"), utils::Exit);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "orvex-update: unable to calculate the MD5 of the specified file '/nonexistent/x.zip' reason: open "
            "/nonexistent/x.zip: No such file or directory\n");
}
