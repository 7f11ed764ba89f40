#pragma once
// Tokens of the update service: the OAuth2 password grant that logs the user
// in, the refresh grant that renews the stored tokens at the start of a run,
// and storing the tokens in the configuration.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "config/config.h"
#include "utils/messages.h"
#include "utils/request.h"

namespace server {

// The token endpoint's reply.
struct TokenResponse {
  std::string Scope;         // "scope", not used
  std::string TokenType;     // "token_type", not used
  int64_t ExpiresIn = 0;     // "expires_in", not used
  std::string RefreshToken;  // "refresh_token", stored as refreshtoken
  std::string AccessToken;   // "access_token", stored as accesstoken
};
void DecodeJson(const nlohmann::json& j, TokenResponse& v);

// The token endpoint's error body.
struct TokenErrResp {
  std::string Error;             // "error", such as "invalid_grant"
  std::string ErrorDescription;  // "error_description"
};
void DecodeJson(const nlohmann::json& j, TokenErrResp& v);

// The outcome of a token exchange: the reply when ok; otherwise the error
// "authentication failed" (wrong credentials, or a refresh token no longer valid).
struct TokenResult {
  TokenResponse token;
  utils::Error err;
  bool ok = false;
};

inline constexpr const char* ErrAuthenticationFailed = "authentication failed";

// POSTs the form fields to the repository's tokenurl with "Authorization:
// Basic <appkey>", 120 s overall. 200 and 202 give the tokens; 400 with
// "invalid_grant" gives "authentication failed"; every other outcome ends the
// run with the connection-problem lines. tokenType names the request kind,
// "getAccessToken" or "renewRefreshToken". Neither the form nor the
// credentials are ever logged.
TokenResult InvokeTokenAPI(const utils::FormFields& payload, const utils::UpdateRepository& updateRepo,
                           const std::string& tokenType);

// The password grant; prints "Authenticating..." first.
TokenResult GetAccessToken(const std::string& username, const std::string& password,
                           const utils::UpdateRepository& updateRepo);

// The refresh grant with the stored refresh token. A refused renewal prints
// "orvex-update: your session has timed out" and gives nothing.
std::optional<TokenResponse> RenewAccessToken(const utils::UpdateRepository& updateRepo);

// Renews the stored tokens of the enabled repository and writes the
// configuration; true on success. A record with no refresh token has its
// user name cleared and written, and the run ends with "you haven't
// initialized in-place updates with your Orvex credentials".
bool Authenticate(config::InPlaceConfig& inPlaceConfig);

}  // namespace server
