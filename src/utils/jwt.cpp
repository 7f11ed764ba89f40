/*
 * Reads the claims from a JWT: the token is split at its dots, the middle part is decoded from
 * unpadded URL-safe base64 and parsed as a JSON object. A malformed token ends the run as an
 * invalid JWT; claims that cannot be decoded are logged and end the run as a connection failure.
 */
#include "utils/jwt.h"

#include <vector>

#include "utils/json.h"
#include "utils/request.h"

namespace utils {

// Keys are matched without regard to case by JsonField, and a missing claim stays empty.
void DecodeJson(const nlohmann::json& j, JWTPayload& v) {
  JsonField(j, "email", v.Email);
  JsonField(j, "oxid", v.OXID);
}

namespace {

// This is the URL alphabet, with '-' and '_' in place of '+' and '/'. Padding '=' and any other
// character give -1.
int base64Value(unsigned char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// n dots give n+1 parts and empty parts are kept: "a..b" gives "a", "" and "b".
std::vector<std::string_view> splitDots(std::string_view s) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    size_t dot = s.find('.', start);
    if (dot == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, dot - start));
    start = dot + 1;
  }
}

}  // namespace

// Each character adds 6 bits and a byte is written whenever 8 or more are held. "TWE" (19, 22, 4)
// gives 18 bits, which become 'M' and 'a'; the 2 bits left over are dropped.
Error DecodeBase64RawURL(std::string_view text, std::string& out) {
  out.clear();
  unsigned bits = 0;
  int nbits = 0;
  size_t digits = 0;  // significant characters seen
  size_t lastDigitAt = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = text[i];
    if (c == '\r' || c == '\n') continue;
    int v = base64Value(c);
    // i counts every byte of the text, including skipped line breaks, so the position refers to
    // the raw input.
    if (v < 0) return Format("illegal base64 data at input byte %d", i);
    bits = (bits << 6) | unsigned(v);
    nbits += 6;
    ++digits;
    lastDigitAt = i;
    if (nbits >= 8) {
      nbits -= 8;
      out += char((bits >> nbits) & 0xFF);
    }
  }
  // A final group of a single character cannot carry a whole byte.
  if (digits % 4 == 1) return Format("illegal base64 data at input byte %d", lastDigitAt);
  return std::nullopt;
}

JWTPayload DeserializeJWT(const std::string& jwt) {
  std::vector<std::string_view> parts = splitDots(jwt);
  // A token without exactly two dots ends the run.
  if (parts.size() != 3) HandleErrorAndExit("invalid JWT string to process");
  std::string payload;
  if (Error err = DecodeBase64RawURL(parts[1], payload)) HandleErrorAndExit("invalid JWT string to process", err);
  JWTPayload claims;
  // A payload that is not a JSON object of the right types is treated like a bad reply from the
  // service.
  if (Error err = DecodeJsonRecord(payload, claims)) {
    Logln(ErrProcessingResponse, *err);
    HandleUnableToConnectErrorAndExit();
  }
  return claims;
}

}  // namespace utils
