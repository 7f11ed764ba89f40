/*
 * Exchanges credentials or the stored refresh token for new tokens at the repository's token
 * endpoint and stores them in the configuration. GetAccessToken and RenewAccessToken build the
 * form and hand it to InvokeTokenAPI. InvokeTokenAPI sends it with the application key and sorts
 * the reply into tokens, an authentication failure or the end of the run. Authenticate runs the
 * refresh at the start of a run and writes the renewed tokens to the configuration file of the
 * active product.
 */
#include "server/token.h"

#include "config/layout.h"

namespace server {

void DecodeJson(const nlohmann::json& j, TokenResponse& v) {
  utils::JsonField(j, "scope", v.Scope);
  utils::JsonField(j, "token_type", v.TokenType);
  utils::JsonField(j, "expires_in", v.ExpiresIn);
  utils::JsonField(j, "refresh_token", v.RefreshToken);
  utils::JsonField(j, "access_token", v.AccessToken);
}

void DecodeJson(const nlohmann::json& j, TokenErrResp& v) {
  utils::JsonField(j, "error", v.Error);
  utils::JsonField(j, "error_description", v.ErrorDescription);
}

TokenResult InvokeTokenAPI(const utils::FormFields& payload, const utils::UpdateRepository& updateRepo,
                           const std::string& tokenType) {
  (void)tokenType;  // both kinds are answered and judged alike
  utils::Logln("Invoking Orvex Update Token API");
  utils::Request request;
  request.method = "POST";
  request.url = updateRepo.TokenURL;
  request.headers = {{"Authorization", "Basic " + updateRepo.AppKey},
                     {"Content-Type", "application/x-www-form-urlencoded"}};
  request.body = utils::EncodeForm(payload);
  // The form holds the password or the refresh token.
  utils::CleanseOnExit wipeBody(request.body);
  // The request is sent directly with the Basic application key and the token time limit, not as a
  // bearer-token service call.
  utils::Reply reply = utils::SendRequest(request, utils::TokenRequestTimeLimit);
  utils::Logf("Response status code is %d.\n", reply.StatusCode());

  TokenResult result;
  // 202 counts as success just like 200; both bodies are decoded as TokenResponse.
  if (reply.StatusCode() == 200 || reply.StatusCode() == 202) {
    utils::ProcessResponseFromServer(reply, result.token);
    result.ok = true;
    return result;
  }
  TokenErrResp errResp;
  // The error body is decoded before the status is judged, so its fields are available both to the
  // test below and to the exit message.
  utils::ProcessResponseFromServer(reply, errResp);
  // Only 400 with "invalid_grant" comes back to the caller; a 400 with any other error, or any
  // other status, ends the run with "<error>: <description>".
  if (reply.StatusCode() == 400 && errResp.Error == "invalid_grant") {
    result.err = ErrAuthenticationFailed;
    return result;
  }
  utils::HandleUnableToConnectErrorAndExit(errResp.Error + ": " + errResp.ErrorDescription);
}

TokenResult GetAccessToken(const std::string& username, const std::string& password,
                           const utils::UpdateRepository& updateRepo) {
  utils::FormFields form;
  form.reserve(3);
  form.emplace_back("grant_type", "password");
  form.emplace_back("username", username);
  form.emplace_back("password", password);
  // The guard wipes only the form's copy of the password when the function returns; the caller's
  // password argument is left as it is.
  utils::CleanseOnExit wipePassword(form[2].second);
  utils::PrintMessage("Authenticating...", "\n");
  return InvokeTokenAPI(form, updateRepo, "getAccessToken");
}

std::optional<TokenResponse> RenewAccessToken(const utils::UpdateRepository& updateRepo) {
  utils::Logln("Access token expired, renewing access token...");
  utils::FormFields form = {{"grant_type", "refresh_token"}, {"refresh_token", updateRepo.RefreshToken}};
  // Only the form's copy of the refresh token is wiped; the repository record keeps its own.
  utils::CleanseOnExit wipeToken(form[1].second);
  TokenResult result = InvokeTokenAPI(form, updateRepo, "renewRefreshToken");
  // Only a refused grant reaches here, because every other failure has already ended the run
  // inside InvokeTokenAPI.
  if (!result.ok) {
    utils::PrintMessage("orvex-update: your session has timed out", "\n");
    return std::nullopt;
  }
  utils::Logln("Renewing access token completed successfully");
  return result.token;
}

bool Authenticate(config::InPlaceConfig& inPlaceConfig) {
  // The structured binding copies the enabled record, so the renewed tokens are written into
  // inPlaceConfig.Repositories[name] below to reach the file.
  auto [name, repo] = inPlaceConfig.GetEnabledRepo();
  const std::string configPath = config::ConfigFilePath(inPlaceConfig.ActiveProdDir);
  // Without a refresh token no renewal can be made; the cleared user name is saved before the
  // exit, so the next run reads a record with no user name.
  if (repo.RefreshToken.empty()) {
    inPlaceConfig.Username.clear();
    config::WriteConfigFile(inPlaceConfig, configPath);
    utils::PrintErrorMessageAndExit("you haven't initialized in-place updates with your Orvex credentials");
  }
  std::optional<TokenResponse> token = RenewAccessToken(repo);
  // A refused renewal returns false and leaves both the stored tokens and the file unchanged.
  if (!token) return false;
  utils::UpdateRepository& stored = inPlaceConfig.Repositories[name];
  // The refresh token is also replaced by the one in the reply; if the reply leaves it empty, an
  // empty value is stored.
  stored.RefreshToken = token->RefreshToken;
  stored.AccessToken = token->AccessToken;
  config::WriteConfigFile(inPlaceConfig, configPath);
  return true;
}

}  // namespace server
