// Reading JWT claims, and the e-mail address check.
#include <gtest/gtest.h>

#include "tls_stub_server.h"
#include "utils/email.h"
#include "utils/jwt.h"

namespace {

// The message prefix that every invalid token is expected to print; for decoding failures, a
// reason follows it.
const std::string invalidJWT = "orvex-update: invalid JWT string to process";

TEST(JWT, ReadsTheClaims) {
  // {"email":"jane@example.com","oxid":"OX-1","exp":1}, unpadded URL-safe Base64
  const std::string payload = "eyJlbWFpbCI6ImphbmVAZXhhbXBsZS5jb20iLCJveGlkIjoiT1gtMSIsImV4cCI6MX0";
  // Only the middle of the three dot-separated parts is read; the header and signature here are
  // not checked.
  utils::JWTPayload claims = utils::DeserializeJWT("eyJhbGciOiJub25lIn0." + payload + ".sig");
  EXPECT_EQ(claims.Email, "jane@example.com");
  EXPECT_EQ(claims.OXID, "OX-1");
  // "-" and "_" of the URL-safe alphabet: {"email":"?>"} has both when encoded.
  EXPECT_EQ(utils::DeserializeJWT("h.eyJlbWFpbCI6Ij8-In0.s").Email, "?>");
  EXPECT_EQ(utils::DeserializeJWT("h.eyJlbWFpbCI6Ij8_In0.s").Email, "??");  // "_" is 63, like "/"
}

TEST(JWT, Failures) {
  stub::Server::TrustCertificate(true);
  struct Case {
    std::string jwt;
    std::string err;
  };
  // Two parts, four parts and an empty string fail the same way. Padding is refused at byte 18,
  // where '=' follows the 18 payload characters, and '+', which is outside the URL-safe alphabet,
  // is refused at byte 4.
  const std::vector<Case> cases = {
      {"a.b", invalidJWT + "\n"},
      {"a.b.c.d", invalidJWT + "\n"},
      {"", invalidJWT + "\n"},
      {"h.eyJlbWFpbCI6ImEifQ==.s", invalidJWT + " reason: illegal base64 data at input byte 18\n"},
      {"h.eyJl+WFpbCI6ImEifQ.s", invalidJWT + " reason: illegal base64 data at input byte 4\n"},
      {"h.eyJlbWFpbCI6ImEifQA.s", ""},  // decodes to a JSON object followed by a NUL: not JSON
      {"h.bm90IGpzb24.s", stub::ConnectionProblem(false)},  // "not json"
      {"h.eyJlbWFpbCI6MX0.s", stub::ConnectionProblem(false)},  // {"email":1}
  };
  for (const Case& c : cases) {
    // Capture runs the call and collects its exit status and standard error.
    stub::Outcome o = stub::Capture([&] { utils::DeserializeJWT(c.jwt); });
    EXPECT_EQ(o.status, 1) << c.jwt;
    // An empty expectation checks only that the run ended with status 1.
    if (!c.err.empty()) {
      EXPECT_EQ(o.err, c.err) << c.jwt;
    }
  }
}

TEST(JWT, Base64RawURL) {
  struct Case {
    std::string in;
    std::string out;
    bool ok;
  };
  // Two characters give one byte and three give two. Padding, a lone character and a space are
  // refused, while a line feed is skipped.
  const std::vector<Case> cases = {
      {"", "", true}, {"YQ", "a", true}, {"YWI", "ab", true}, {"YWJj", "abc", true},
      {"YQ=", "", false}, {"Y", "", false}, {"YW Jj", "", false}, {"YW\nJj", "abc", true},
  };
  for (const Case& c : cases) {
    std::string out;
    // A failure returns the reason, and out is checked only on success.
    utils::Error err = utils::DecodeBase64RawURL(c.in, out);
    EXPECT_EQ(!err.has_value(), c.ok) << c.in;
    if (c.ok) {
      EXPECT_EQ(out, c.out) << c.in;
    }
  }
}

TEST(Email, Pattern) {
  struct Case {
    std::string address;
    bool valid;
  };
  // 63 characters is the longest label accepted; 64 is refused.
  const std::string label63(63, 'a'), label64(64, 'a');
  // Labels may not start or end with a hyphen, be empty, or contain an underscore, but a
  // single-label domain is allowed. Non-ASCII characters, spaces and a trailing line feed are
  // refused.
  const std::vector<Case> cases = {
      {"jane@example.com", true},
      {"jane@localhost", true},  // a single label
      {"j.o!#$%&'*+/=?^_`{|}~-e@ex-ample.co.uk", true},
      {"a@" + label63 + ".com", true},
      {"1@2", true},
      {"", false},
      {"@example.com", false},
      {"jane@", false},
      {"jane@-example.com", false},
      {"jane@example-.com", false},
      {"jane@exa mple.com", false},
      {"ja ne@example.com", false},
      {" jane@example.com", false},
      {"jane@example.com\n", false},
      {"jane@" + label64 + ".com", false},
      {"jane@example..com", false},
      {"jane@example.com.", false},
      {"jane@@example.com", false},
      {"jane@exam_ple.com", false},
      {"jäne@example.com", false},
      {std::string(200000, 'a') + "@example.com", false},  // far too long, and no crash
  };
  for (const Case& c : cases) {
    utils::Error err = utils::ValidateEmailAddress(c.address);
    // Only the first 80 characters are printed, so the 200000-character case stays readable.
    EXPECT_EQ(!err.has_value(), c.valid) << c.address.substr(0, 80);
    if (err) {
      // Every refusal carries the same text.
      EXPECT_EQ(*err, "Invalid email format");
    }
  }
}

}  // namespace
