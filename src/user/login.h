#pragma once
// Logging the user in: renewing the stored tokens, or the credential login
// with the --username/--password values or console prompts (at most three
// password entries per run). The password is never stored or logged, and
// every buffer that held it is wiped once the token exchange is over.
#include <string>
#include <utility>

#include "config/config.h"
#include "server/token.h"

namespace user {

// The login step of a run, on the process-wide configuration record: with a
// stored user name the tokens are renewed; with none, or when the renewal is
// refused, the credential login runs with the flag values (either may be
// empty). Returns only when logged in; `password` is wiped on every way out.
void Login(const std::string& username, std::string& password);

// The credential login: logs in, then stores the user name used and both
// tokens in the process-wide record and writes it. Returns only on success.
const config::InPlaceConfig& AuthenticateUsingCredentials(const std::string& username, const std::string& password);

// The interactive login, starting at attempt (1 to 3) with username (may be
// empty: the prompt then asks for it): gives the user name used and the tokens.
std::pair<std::string, server::TokenResponse> getAccessTokenFromUserCreds(const std::string& username, int attempt,
                                                                          const utils::UpdateRepository& updateRepo);

// What the console prompt gives; the password is wiped when this goes away.
struct Credentials {
  std::string username;
  std::string password;
  Credentials() = default;
  Credentials(Credentials&&) = default;
  Credentials& operator=(Credentials&&) = default;
  Credentials(const Credentials&) = delete;
  Credentials& operator=(const Credentials&) = delete;
  ~Credentials();
};

// "Email: " (only when username is empty) and "Password for '<name>': " on
// standard output, the answers read from standard input.
Credentials promptForCredentials(const std::string& username);

}  // namespace user
