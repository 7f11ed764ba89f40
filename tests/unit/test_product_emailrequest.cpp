#include <gtest/gtest.h>

#include <string>

#include "product/emailrequest.h"

TEST(EmailRequest, OneLineWithKeysInOrderAndHTMLCharactersEscaped) {
  product::EmailRequest r;
  r.ProductName = "orvex<mx>";
  r.ProductVersion = "3.2.0&1";
  r.PlatformName = "talvek";
  r.PlatformVersion = "4.4.0";
  r.Channel = "ma\"in\xE2\x80\xA8";
  r.TimestampStart = -1;
  r.TimestampEnd = 1655113197000;
  std::string body;
  // The encoder returns a falsy value on success, so the body is compared only after that. It is
  // compared whole, including the trailing newline and diff-mode, which was never set and is
  // written as false.
  ASSERT_FALSE(product::EncodeEmailRequest(r, body));
  EXPECT_EQ(body,
            "{\"product-name\":\"orvex\\u003cmx\\u003e\",\"product-version\":\"3.2.0\\u00261\","
            "\"platform-name\":\"talvek\",\"platform-version\":\"4.4.0\",\"channel\":\"ma\\\"in\\u2028\","
            "\"diff-mode\":false,\"timestamp-start\":-1,\"timestamp-end\":1655113197000}\n");
}

TEST(EmailRequest, BytesThatAreNotUTF8BecomeReplacementCharacters) {
  product::EmailRequest r;
  // The last byte cannot start a valid UTF-8 sequence; the expected prefix holds the three-byte
  // replacement in its place.
  r.ProductName = "a\xFF";
  std::string body;
  ASSERT_FALSE(product::EncodeEmailRequest(r, body));
  const std::string start = "{\"product-name\":\"a\xEF\xBF\xBD\",";
  EXPECT_EQ(body.substr(0, start.size()), start);
}
