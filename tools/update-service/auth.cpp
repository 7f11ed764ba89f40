/*
 * Issues and checks the service's signed tokens. HandleToken matches the Basic header against the
 * catalog appkey, then trades a password or a refresh token for a new access and refresh pair.
 * Every token carries the claims of claimsFor, differs only by "typ" (and "res" for downloads),
 * and is signed with SigningKey. Each check accepts only the expected type, so a refresh or
 * download token never passes as an access token.
 */
#include "auth.h"

#include "jwt.h"
#include "util.h"

#include <optional>

namespace service {

namespace {

// "iat" is in seconds: NowMillis 1700000000123 gives 1700000000. "jti" is fresh per call, so two
// tokens made in the same second still differ.
nlohmann::json claimsFor(const Account& account, const std::string& type) {
  return {
      {"sub", account.email},
      {"email", account.email},
      {"oxid", account.oxid},
      {"typ", type},
      {"iat", NowMillis() / 1000},
      {"jti", RandomHex(8)},
  };
}

Reply tokenError(int status, const std::string& error, const std::string& description) {
  nlohmann::ordered_json body;
  body["error"] = error;
  body["error_description"] = description;
  return JsonReply(status, body);
}

// Each token gets its own claimsFor call and so its own "jti"; "expires_in" is a fixed 3600 told
// to the client.
Reply tokenPair(const Account& account, const std::string& key) {
  nlohmann::ordered_json body;
  body["access_token"] = MakeJWT(claimsFor(account, "access"), key);
  body["refresh_token"] = MakeJWT(claimsFor(account, "refresh"), key);
  body["scope"] = "default";
  body["token_type"] = "Bearer";
  body["expires_in"] = 3600;
  return JsonReply(200, body);
}

// The claims of "Bearer <token>" when the token is ours and of the given type.
std::optional<nlohmann::json> bearerClaims(const httplib::Request& req, const std::string& type,
                                           const std::string& key) {
  const std::string prefix = "Bearer ";
  std::string header = req.get_header_value("Authorization");
  // A missing header reads as empty and fails this prefix test, as does any other scheme or
  // another letter case of "Bearer".
  if (header.compare(0, prefix.size(), prefix) != 0) return std::nullopt;
  auto claims = VerifyJWT(header.substr(prefix.size()), key);
  // A token without "typ" yields "", which never equals the wanted type.
  if (!claims || claims->value("typ", "") != type) return std::nullopt;
  return claims;
}

}  // namespace

Reply HandleToken(const httplib::Request& req, const Catalog& catalog, const Context& context) {
  // An exact text match: the appkey is compared as stored in the catalog, with no Base64 decoding
  // of the header.
  if (req.get_header_value("Authorization") != "Basic " + catalog.settings.appkey) {
    return tokenError(401, "invalid_client", "Client authentication failed");
  }
  const std::string& key = SigningKey(catalog, context);
  std::string grant = req.get_param_value("grant_type");
  if (grant == "password") {
    if (!req.has_param("username") || !req.has_param("password")) {
      return tokenError(400, "invalid_request", "username and password are required");
    }
    const Account* account = FindAccount(catalog, req.get_param_value("username"));
    // An unknown user and a wrong password get the same reply.
    if (!account || account->password != req.get_param_value("password")) {
      return tokenError(400, "invalid_grant", "Authentication failed");
    }
    return tokenPair(*account, key);
  }
  if (grant == "refresh_token") {
    if (!req.has_param("refresh_token")) return tokenError(400, "invalid_request", "refresh_token is required");
    auto claims = VerifyJWT(req.get_param_value("refresh_token"), key);
    // The refresh token's "email" is looked up again, so a token whose account is no longer in the
    // catalog is refused.
    const Account* account =
        claims && claims->value("typ", "") == "refresh" ? FindAccount(catalog, claims->value("email", "")) : nullptr;
    if (!account) return tokenError(400, "invalid_grant", "Invalid refresh token");
    return tokenPair(*account, key);
  }
  return tokenError(400, "unsupported_grant_type", "grant_type must be password or refresh_token");
}

const Account* BearerAccount(const httplib::Request& req, const Catalog& catalog, const Context& context) {
  auto claims = bearerClaims(req, "access", SigningKey(catalog, context));
  return claims ? FindAccount(catalog, claims->value("email", "")) : nullptr;
}

std::string UserJWT(const Account& account, const std::string& key) {
  return MakeJWT(claimsFor(account, "user"), key);
}

std::string DownloadJWT(const Account& account, const std::string& resourcePath, const std::string& key) {
  nlohmann::json claims = claimsFor(account, "download");
  claims["res"] = resourcePath;
  return MakeJWT(claims, key);
}

bool DownloadAllowed(const httplib::Request& req, const std::string& resourcePath, const std::string& key) {
  auto claims = bearerClaims(req, "download", key);
  // The "res" claim must equal the path exactly, so a token issued for one file fails for any
  // other.
  return claims && claims->value("res", "") == resourcePath;
}

}  // namespace service
