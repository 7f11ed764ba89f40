/*
 * Runs the login step. Login first tries to renew the tokens for a stored user name. Failing that,
 * AuthenticateUsingCredentials logs in with the flag values or, when no password was given,
 * through getAccessTokenFromUserCreds, which loops over promptForCredentials. The user name and
 * both tokens then go into the enabled repository's entry of the process-wide configuration, which
 * is saved. Credentials wipes its password when destroyed, and Login wipes the caller's password
 * buffer when it returns.
 */
#include "user/login.h"

#include <unistd.h>

#include "config/settings.h"
#include "utils/console.h"
#include "utils/email.h"
#include "utils/messages.h"
#include "utils/request.h"

namespace user {

namespace {

// Ends the run; reached both from a failed direct login and from the last failed prompt attempt.
[[noreturn]] void exitInvalidCredentials() {
  utils::PrintErrorMessageAndExit(
      "Invalid credentials", "Please enter valid Orvex credentials",
      "If you already have a Orvex account and authentication is still failing, please report to Orvex at " +
          config::Settings().supportURL + ".");
}

// Strips ASCII whitespace from both ends; an empty or all-blank string gives "". Example: for "
// a@b\n", b is 1 and e is 3, so substr(1, 3) gives "a@b".
std::string trimSpace(const std::string& s) {
  const char* space = " \t\n\r\v\f";
  size_t b = s.find_first_not_of(space);
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(space);
  return s.substr(b, e - b + 1);
}

// Returns only for an address that passes validation; any other address ends the run.
void checkEmail(const std::string& email) {
  if (utils::Error err = utils::ValidateEmailAddress(email))
    utils::HandleErrorAndExit("Please enter a valid email address.", err);
}

}  // namespace

Credentials::~Credentials() { utils::CleanseString(password); }

Credentials promptForCredentials(const std::string& username) {
  Credentials creds;
  creds.username = username;
  // A passed-in name is used as it stands; only a typed name is trimmed and validated.
  if (creds.username.empty()) {
    utils::PrintMessage("Email: ");
    std::string line;
    if (utils::Error err = utils::ReadLine(STDIN_FILENO, line))
      utils::HandleErrorAndExit("\nunable to read your input", err);
    creds.username = trimSpace(line);
    checkEmail(creds.username);
  }
  utils::PrintMessage(utils::Format("Password for '%v': ", trimSpace(creds.username)));
  if (utils::Error err = utils::ReadPassword(STDIN_FILENO, creds.password))
    utils::HandleErrorAndExit("\nunable to read your input", err);
  // The Enter key was not echoed.
  utils::PrintMessage("\n");
  return creds;
}

std::pair<std::string, server::TokenResponse> getAccessTokenFromUserCreds(const std::string& username, int attempt,
                                                                          const utils::UpdateRepository& updateRepo) {
  std::string name = username;
  // Empty and rejected passwords count alike: three entries in all.
  for (;; ++attempt) {
    Credentials creds = promptForCredentials(name);
    name = creds.username;  // later attempts ask for the password only
    if (creds.password.empty()) {
      // Starting from attempt 1, the first two failed entries print a message and loop; the third
      // ends the run.
      if (attempt >= 3) exitInvalidCredentials();
      utils::PrintMessage("Your password cannot be empty", "\n");
      continue;
    }
    // The password leaves creds only for this exchange; creds is destroyed, and so wiped, at the
    // end of each iteration.
    server::TokenResult result = server::GetAccessToken(creds.username, creds.password, updateRepo);
    if (result.ok) return {creds.username, result.token};
    if (attempt >= 3) exitInvalidCredentials();
    utils::PrintMessage("Invalid credentials", "\n");
  }
}

const config::InPlaceConfig& AuthenticateUsingCredentials(const std::string& username, const std::string& password) {
  config::InPlaceConfig& cfg = config::inPlaceConfig;
  utils::Logln("Initializing In-Place Updates with user's Orvex Credentials");
  auto [repoName, repo] = cfg.GetEnabledRepo();
  // Only a name given by flag is validated here; the stored cfg.Username goes to the prompt
  // unchecked.
  if (!username.empty()) checkEmail(username);

  std::string usedName;
  server::TokenResponse token;
  // Both values given means one direct attempt, and a refusal ends the run. A password without a
  // name ends the run. Otherwise the prompt runs with the flag name or the stored one.
  if (!username.empty() && !password.empty()) {
    server::TokenResult result = server::GetAccessToken(username, password, repo);
    if (!result.ok) exitInvalidCredentials();
    usedName = username;
    token = result.token;
  } else if (!password.empty()) {
    utils::PrintMessageAndExit("Username or password cannot be empty");
  } else {
    utils::PrintMessage("If you already have a Orvex Subscription, please enter your credentials to continue.", "\n");
    std::tie(usedName, token) = getAccessTokenFromUserCreds(username.empty() ? cfg.Username : username, 1, repo);
  }

  // Written only after a successful exchange; operator[] adds the repository entry if it is
  // missing, and the record is saved before "Done!" is printed.
  cfg.Username = usedName;
  utils::UpdateRepository& stored = cfg.Repositories[repoName];
  stored.RefreshToken = token.RefreshToken;
  stored.AccessToken = token.AccessToken;
  config::SaveInPlaceConfig();
  utils::PrintMessage("Done!", "\n");
  return cfg;
}

void Login(const std::string& username, std::string& password) {
  // Wipes password on each return from Login, including the early one after a successful renewal.
  utils::CleanseOnExit wipePassword(password);
  // The && keeps Authenticate from being called when no user name is stored.
  if (!config::inPlaceConfig.Username.empty() && server::Authenticate(config::inPlaceConfig)) return;
  AuthenticateUsingCredentials(username, password);
}

}  // namespace user
