// Compact JWTs (HS256) for the tokens the stand-in service issues and checks.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace service {

// Base64 with the URL-safe alphabet and no padding.
std::string Base64UrlEncode(std::string_view data);
// Gives nothing for characters outside the URL-safe alphabet, padding included.
std::optional<std::string> Base64UrlDecode(std::string_view text);

// header.payload.signature, each part Base64url without padding, signed with HMAC-SHA256.
std::string MakeJWT(const nlohmann::json& claims, const std::string& key);

// The claims of a token signed with key; nothing when the token is malformed or forged.
std::optional<nlohmann::json> VerifyJWT(std::string_view token, const std::string& key);

}  // namespace service
