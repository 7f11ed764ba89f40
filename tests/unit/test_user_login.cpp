// The login step: flags, prompts, renewal and its fallback.
#include <gtest/gtest.h>

#include "login_fixture.h"
#include "user/login.h"

namespace {

using loginfx::InvalidCredentials;
using stub::Capture;

// Printed before an interactive prompt for an email or password. It is not printed when both come
// from flags.
const std::string intro = "If you already have a Orvex Subscription, please enter your credentials to continue.\n";

class LoginTest : public testing::Test {
 protected:
  void SetUp() override { endpoint.Install(service); }

  // Counts only requests whose form body starts with the password grant, so token-renewal requests
  // are not counted.
  size_t PasswordGrants() {
    size_t n = 0;
    for (const auto& r : service.Requests())
      if (r.body.rfind("grant_type=password", 0) == 0) ++n;
    return n;
  }
  // "A1" and "R1" are the tokens the endpoint issues for a password grant. The user must be stored
  // both in the saved product config and in the in-memory config.
  void ExpectLoggedIn(const std::string& user) {
    ASSERT_TRUE(product.Saved());
    config::InPlaceConfig saved = product.Read();
    EXPECT_EQ(saved.Username, user);
    EXPECT_EQ(saved.Repositories["orvex"].AccessToken, "A1");
    EXPECT_EQ(saved.Repositories["orvex"].RefreshToken, "R1");
    EXPECT_EQ(config::inPlaceConfig.Username, user);
  }

  // Members are built in declaration order, so service exists before endpoint and product, which
  // is built from it.
  stub::Server service;
  loginfx::TokenEndpoint endpoint;
  loginfx::Product product{service};
};

TEST_F(LoginTest, FlagsLogIn) {
  std::string password = loginfx::Password;
  stub::Verbose verbose;
  // status -1 means Capture saw no exit.
  stub::Outcome o = Capture([&] { user::Login("jane@example.com", password); });
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out, "Authenticating...\nDone!\n");
  // Verbose stderr must not contain the password, any part of it, the access token or the app key.
  EXPECT_EQ(o.err.find(loginfx::Password), std::string::npos);
  EXPECT_EQ(o.err.find("s3cr"), std::string::npos);
  EXPECT_EQ(o.err.find("A1"), std::string::npos);
  EXPECT_EQ(o.err.find(loginfx::AppKey), std::string::npos);
  EXPECT_EQ(password, "");  // wiped once used
  std::vector<stub::Recorded> seen = service.Requests();
  ASSERT_EQ(seen.size(), 1u);
  // The form fields go in alphabetical order, with special characters in the password and address
  // percent-encoded.
  EXPECT_EQ(seen[0].body, "grant_type=password&password=s3cr%26t+pass&username=jane%40example.com");
  EXPECT_EQ(seen[0].Header("Authorization"), "Basic YXBwOmtleQ==");
  ExpectLoggedIn("jane@example.com");
}

TEST_F(LoginTest, WrongPasswordWithFlagsEndsAfterOneAttempt) {
  std::string password = "wrong";
  stub::Outcome o = Capture([&] { user::Login("jane@example.com", password); });
  // With the password given by flag there is no retry: one request, status 1, nothing saved, and
  // the password string still wiped.
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, "Authenticating...\n");
  EXPECT_EQ(o.err, InvalidCredentials());
  EXPECT_EQ(PasswordGrants(), 1u);
  EXPECT_EQ(password, "");
  EXPECT_FALSE(product.Saved());
}

TEST_F(LoginTest, FlagMistakesEndBeforeAnyRequest) {
  struct Case {
    std::string username;
    std::string password;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"", "pw", "orvex-update: Username or password cannot be empty\n"},
      {"not-an-address", "pw", "orvex-update: Please enter a valid email address. reason: Invalid email format\n"},
      {"not-an-address", "", "orvex-update: Please enter a valid email address. reason: Invalid email format\n"},
  };
  for (Case c : cases) {
    // Stdin holds a valid password, showing that flag mistakes end the run without prompting.
    loginfx::Stdin input(loginfx::Password + std::string("\n"));
    stub::Outcome o = Capture([&] { user::Login(c.username, c.password); });
    // An empty username with a password given is an error, not a prompt. A bad address is reported
    // even when the password is empty, so the address is checked first.
    EXPECT_EQ(o.status, 1) << c.username;
    EXPECT_EQ(o.err, c.err) << c.username;
    EXPECT_EQ(o.out, "") << c.username;
  }
  EXPECT_TRUE(service.Requests().empty());
}

TEST_F(LoginTest, PromptsAllowThreeEntriesEmptyOrWrong) {
  // The email line is trimmed of spaces. The first password line is empty, then two are wrong. The
  // fourth, correct line is never read because three attempts are the limit.
  loginfx::Stdin input(" jane@example.com \n\nwrong\nwrong again\n" + std::string(loginfx::Password) + "\n");
  std::string password;
  stub::Outcome o = Capture([&] { user::Login("", password); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.out, intro +
                       "Email: Password for 'jane@example.com': \n"
                       "Your password cannot be empty\n"
                       "Password for 'jane@example.com': \n"
                       "Authenticating...\n"
                       "Invalid credentials\n"
                       "Password for 'jane@example.com': \n"
                       "Authenticating...\n");
  // The empty entry counts as an attempt without a request, so only two grants reach the service.
  // The last failure goes to stderr instead of printing "Invalid credentials".
  EXPECT_EQ(o.err, InvalidCredentials());
  EXPECT_EQ(PasswordGrants(), 2u);
  EXPECT_FALSE(product.Saved());
}

TEST_F(LoginTest, ThreeEmptyPasswordsEndWithoutARequest) {
  // All three attempts are empty, so no request is ever sent.
  loginfx::Stdin input("\n\n\n");
  std::string password;
  stub::Outcome o = Capture([&] { user::Login("jane@example.com", password); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, InvalidCredentials());
  EXPECT_TRUE(service.Requests().empty());
}

TEST_F(LoginTest, PromptSucceedsAfterAWrongPassword) {
  // CRLF line endings are accepted: the carriage return does not become part of the password.
  loginfx::Stdin input("wrong\r\n" + std::string(loginfx::Password) + "\r\n");
  std::string password;
  stub::Outcome o = Capture([&] { user::Login("jane@example.com", password); });
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out, intro +
                       "Password for 'jane@example.com': \nAuthenticating...\nInvalid credentials\n"
                       "Password for 'jane@example.com': \nAuthenticating...\nDone!\n");
  ExpectLoggedIn("jane@example.com");
}

TEST_F(LoginTest, PromptInputProblems) {
  struct Case {
    std::string input;
    std::string err;
  };
  const std::vector<Case> cases = {
      {"jane@example.com", "orvex-update: \nunable to read your input reason: EOF\n"},
      {"", "orvex-update: \nunable to read your input reason: EOF\n"},
      {"jane@example.com\nno line feed", "orvex-update: \nunable to read your input reason: EOF\n"},
      {"\n", "orvex-update: Please enter a valid email address. reason: Invalid email format\n"},
      {"jane at example.com\n", "orvex-update: Please enter a valid email address. reason: Invalid email format\n"},
  };
  for (const Case& c : cases) {
    loginfx::Stdin input(c.input);
    std::string password;
    stub::Outcome o = Capture([&] { user::Login("", password); });
    EXPECT_EQ(o.status, 1) << c.input;
    EXPECT_EQ(o.err, c.err) << c.input;
  }
  EXPECT_TRUE(service.Requests().empty());
}

TEST_F(LoginTest, StoredTokensAreRenewed) {
  config::inPlaceConfig.Username = "jane@example.com";
  // A stored user with refresh token R0 is renewed silently, with no prompt and no output, and the
  // renewed access token "A2" is saved.
  product.Repo().RefreshToken = "R0";
  std::string password;
  stub::Outcome o = Capture([&] { user::Login("", password); });
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(product.Read().Repositories["orvex"].AccessToken, "A2");
}

TEST_F(LoginTest, RefusedRenewalFallsBackToTheStoredUserName) {
  // A 400 invalid_grant refusal is treated as an expired session: the timeout notice is printed,
  // then a password-only prompt for the stored user.
  endpoint.refreshStatus = 400;
  endpoint.refreshBody = R"({"error":"invalid_grant","error_description":"expired"})";
  config::inPlaceConfig.Username = "stored@example.com";
  product.Repo().RefreshToken = "R0";
  loginfx::Stdin input(std::string(loginfx::Password) + "\n");
  std::string password;
  stub::Outcome o = Capture([&] { user::Login("", password); });
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.out, "orvex-update: your session has timed out\n" + intro +
                       "Password for 'stored@example.com': \nAuthenticating...\nDone!\n");
  // Request 0 is the refused renewal, and request 1 is the password grant for the stored user.
  EXPECT_EQ(service.Requests().at(1).body,
            "grant_type=password&password=s3cr%26t+pass&username=stored%40example.com");
  ExpectLoggedIn("stored@example.com");
}

TEST_F(LoginTest, RefusedRenewalWithFlagsTakesTheGivenUser) {
  endpoint.refreshStatus = 400;
  endpoint.refreshBody = R"({"error":"invalid_grant"})";
  config::inPlaceConfig.Username = "stored@example.com";
  product.Repo().RefreshToken = "R0";
  std::string password = loginfx::Password;
  stub::Outcome o = Capture([&] { user::Login("other@example.com", password); });
  EXPECT_EQ(o.status, -1);
  // After a refused renewal, a username given by flag replaces the stored one.
  ExpectLoggedIn("other@example.com");
}

// A stored user without a refresh token ends the run with status 1. The stored username is cleared
// and saved, no request is sent, and the password is wiped.
TEST_F(LoginTest, StoredUserWithoutRefreshTokenIsClearedAndSaved) {
  config::inPlaceConfig.Username = "jane@example.com";
  std::string password = loginfx::Password;
  stub::Outcome o = Capture([&] { user::Login("jane@example.com", password); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "orvex-update: you haven't initialized in-place updates with your Orvex credentials\n");
  EXPECT_EQ(product.Read().Username, "");
  EXPECT_TRUE(service.Requests().empty());
  EXPECT_EQ(password, "");
}

TEST_F(LoginTest, TokenEndpointFailuresAreConnectionProblems) {
  struct Case {
    int status;
    std::string body;
  };
  for (const Case& c : std::vector<Case>{{401, R"({"error":"invalid_client","error_description":"x"})"},
                                         {400, R"({"error":"unsupported_grant_type","error_description":"x"})"}}) {
    // Overrides the token reply per case. Invalid_client and unsupported_grant_type are reported
    // as a connection problem, never as invalid credentials, and nothing is saved.
    service.Reply("POST", "/token", c.status, c.body);
    std::string password = "pw";
    stub::Outcome o = Capture([&] { user::Login("jane@example.com", password); });
    EXPECT_EQ(o.status, 1) << c.body;
    EXPECT_EQ(o.err, stub::ConnectionProblem(true)) << c.body;
    EXPECT_EQ(o.err.find("Invalid credentials"), std::string::npos);
  }
  EXPECT_FALSE(product.Saved());
}

}  // namespace
