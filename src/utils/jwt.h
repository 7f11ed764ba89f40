#pragma once
// Reading the claims of the JWTs that the update service attaches to its
// replies. The signature is not checked: the claims only label the report.
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "utils/messages.h"

namespace utils {

struct JWTPayload {
  std::string Email;  // "email"
  std::string OXID;   // "oxid"
};
void DecodeJson(const nlohmann::json& j, JWTPayload& v);

// The claims of a JWT in compact form (three parts joined by "."). A text that
// is not three parts, or whose payload is not unpadded URL-safe Base64, ends
// the run with "invalid JWT string to process"; a payload that is not a JSON
// object of the claims ends it with the connection-problem lines.
JWTPayload DeserializeJWT(const std::string& jwt);

// Unpadded URL-safe Base64 ("-" and "_", no "="); line breaks are skipped.
// Gives the error "illegal base64 data at input byte N" on bad input.
Error DecodeBase64RawURL(std::string_view text, std::string& out);

}  // namespace utils
