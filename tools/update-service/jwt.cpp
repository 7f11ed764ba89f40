/*
 * Implements URL-safe unpadded Base64 and HS256 tokens on top of OpenSSL's HMAC. MakeJWT encodes a
 * fixed header and the claims, signs header.payload with the key and appends the encoded
 * signature. VerifyJWT requires exactly three parts, recomputes the signature over the first two
 * as received, compares it in constant time, and only then decodes and parses the payload.
 */
#include "jwt.h"

#include "util.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

namespace service {

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// The inverse of kAlphabet; -1 marks any other character, '=' padding included.
int alphabetIndex(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

// Raw HMAC-SHA256 bytes of input under key, not yet encoded.
std::string sign(std::string_view input, const std::string& key) {
  unsigned char mac[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
       reinterpret_cast<const unsigned char*>(input.data()), input.size(), mac, &length);
  return std::string(reinterpret_cast<const char*>(mac), length);
}

}  // namespace

std::string Base64UrlEncode(std::string_view data) {
  std::string out;
  size_t i = 0;
  // Each full 3-byte group gives 4 characters, e.g. "Man" (0x4D616E) encodes to TWFu.
  while (i + 3 <= data.size()) {
    uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8) | uint8_t(data[i + 2]);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
    out.push_back(kAlphabet[v & 63]);
    i += 3;
  }
  // A 1-byte tail gives 2 characters and a 2-byte tail gives 3, with no '=' added; e.g. "M"
  // becomes TQ.
  size_t rest = data.size() - i;
  if (rest == 1) {
    uint32_t v = uint8_t(data[i]) << 16;
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
  } else if (rest == 2) {
    uint32_t v = (uint8_t(data[i]) << 16) | (uint8_t(data[i + 1]) << 8);
    out.push_back(kAlphabet[(v >> 18) & 63]);
    out.push_back(kAlphabet[(v >> 12) & 63]);
    out.push_back(kAlphabet[(v >> 6) & 63]);
  }
  return out;
}

std::optional<std::string> Base64UrlDecode(std::string_view text) {
  // A length of 4n+1 cannot come from whole bytes, because the last character alone carries only 6
  // bits.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  uint32_t buffer = 0;
  int bits = 0;
  for (char c : text) {
    int index = alphabetIndex(c);
    if (index < 0) return std::nullopt;
    buffer = (buffer << 6) | static_cast<uint32_t>(index);
    bits += 6;
    // Each time 8 bits have built up, the top byte goes out; fewer than 8 bits left at the end are
    // dropped.
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((buffer >> bits) & 0xff));
    }
  }
  return out;
}

std::string MakeJWT(const nlohmann::json& claims, const std::string& key) {
  std::string header = Base64UrlEncode(R"({"alg":"HS256","typ":"JWT"})");
  std::string payload = Base64UrlEncode(claims.dump());
  std::string input = header + "." + payload;
  return input + "." + Base64UrlEncode(sign(input, key));
}

std::optional<nlohmann::json> VerifyJWT(std::string_view token, const std::string& key) {
  auto parts = SplitKeepEmpty(token, '.');
  if (parts.size() != 3) return std::nullopt;
  auto signature = Base64UrlDecode(parts[2]);
  if (!signature) return std::nullopt;
  // The signature covers header and payload exactly as received, so re-encoding either part
  // invalidates it; the header's alg is never read.
  std::string expected = sign(parts[0] + "." + parts[1], key);
  // The size check must come first, since CRYPTO_memcmp compares a fixed length in time
  // independent of where bytes differ.
  if (signature->size() != expected.size() ||
      CRYPTO_memcmp(signature->data(), expected.data(), expected.size()) != 0) {
    return std::nullopt;
  }
  auto payload = Base64UrlDecode(parts[1]);
  if (!payload) return std::nullopt;
  // Parsing without exceptions; a payload that is valid JSON but not an object, such as an array,
  // is refused.
  auto claims = nlohmann::json::parse(*payload, nullptr, false);
  if (claims.is_discarded() || !claims.is_object()) return std::nullopt;
  return claims;
}

}  // namespace service
