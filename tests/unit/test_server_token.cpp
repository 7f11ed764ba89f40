// The token exchange and the renewal of stored tokens.
#include <gtest/gtest.h>

#include "login_fixture.h"
#include "server/token.h"

namespace {

using stub::Capture;
using stub::ConnectionProblem;

// Each test gets a stub service and a product fixture built on it; Repo() gives the repository
// record whose tokens are sent and stored.
class TokenTest : public testing::Test {
 protected:
  stub::Server service;
  loginfx::Product product{service};
};

TEST_F(TokenTest, ExchangeStatuses) {
  struct Case {
    int status;
    std::string body;
    int exit;             // -1: returns
    bool ok;              // when it returns
    std::string stderr_;  // in verbose mode, after the two log lines of the exchange
  };
  const std::string tokens = R"({"access_token":"AT","refresh_token":"RT","expires_in":60})";
  // Statuses 200 and 202 with tokens succeed, and 400 with invalid_grant returns a failed result.
  // Other error codes, 201, a non-JSON body and an empty 200 end the process with status 1. When
  // the body has error fields, the code and description are printed before the connection advice;
  // 201 has none, hence ": ".
  const std::vector<Case> cases = {
      {200, tokens, -1, true, ""},
      {202, tokens, -1, true, ""},
      {400, R"({"error":"invalid_grant","error_description":"Bad credentials"})", -1, false, ""},
      {201, tokens, 1, false, "orvex-update: unable to connect to Orvex Update\n: \n" + ConnectionProblem(false)},
      {400, R"({"error":"invalid_request","error_description":"no user"})", 1, false,
       "orvex-update: unable to connect to Orvex Update\ninvalid_request: no user\n" + ConnectionProblem(false)},
      {401, R"({"error":"invalid_client","error_description":"bad key"})", 1, false,
       "orvex-update: unable to connect to Orvex Update\ninvalid_client: bad key\n" + ConnectionProblem(false)},
      {429, R"({"error":"slow_down","error_description":"later"})", 1, false,
       "orvex-update: unable to connect to Orvex Update\nslow_down: later\n" + ConnectionProblem(false)},
      {500, "<html>oops</html>", 1, false, ""},
      {200, "", 1, false, ""},
  };
  // Verbose mode holds for the whole loop, so every exchange logs its two lines first.
  stub::Verbose verbose;
  for (const Case& c : cases) {
    service.Reply("POST", "/token", c.status, c.body);
    server::TokenResult result;
    stub::Outcome o = Capture([&] {
      result = server::InvokeTokenAPI({{"grant_type", "refresh_token"}, {"refresh_token", "OLD"}}, product.Repo(),
                                      "renewRefreshToken");
    });
    const std::string context = std::to_string(c.status) + " " + c.body;
    EXPECT_EQ(o.status, c.exit) << context;
    const std::string head =
        "Invoking Orvex Update Token API\nResponse status code is " + std::to_string(c.status) + ".\n";
    ASSERT_EQ(o.err.substr(0, head.size()), head) << context;
    // The full rest of stderr is compared when a message is expected or the call returns.
    if (!c.stderr_.empty() || c.exit == -1) {
      EXPECT_EQ(o.err.substr(head.size()), c.stderr_) << context;
    }
    // Cases without a recorded message show only the connection advice, without the 'unable to
    // connect' header.
    if (c.exit == 1 && c.stderr_.empty()) {
      EXPECT_NE(o.err.find(ConnectionProblem(false)), std::string::npos) << context;
      EXPECT_EQ(o.err.find("unable to connect"), std::string::npos) << context;
    }
    if (c.exit == -1) {
      EXPECT_EQ(result.ok, c.ok) << context;
      if (c.ok) {
        EXPECT_EQ(result.token.AccessToken, "AT");
        EXPECT_EQ(result.token.RefreshToken, "RT");
        EXPECT_EQ(result.token.ExpiresIn, 60);
        EXPECT_EQ(result.err, std::nullopt);
      } else {
        // A refused grant gives a fixed error text, not the service's description.
        EXPECT_EQ(result.err, "authentication failed");
      }
    }
  }
}

TEST_F(TokenTest, PasswordGrantRequest) {
  loginfx::TokenEndpoint endpoint;
  endpoint.Install(service);
  stub::Verbose verbose;
  server::TokenResult result;
  stub::Outcome o = Capture([&] { result = server::GetAccessToken("jane@example.com", loginfx::Password, product.Repo()); });
  EXPECT_EQ(o.status, -1);
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(o.out, "Authenticating...\n");
  // Neither the password, the appkey nor a token reaches the log.
  EXPECT_EQ(o.err, "Invoking Orvex Update Token API\nResponse status code is 200.\n");
  std::vector<stub::Recorded> seen = service.Requests();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].Header("Authorization"), std::string("Basic ") + loginfx::AppKey);
  EXPECT_EQ(seen[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  // Form fields appear sorted by name and URL-encoded, with '@' as %40 and a space as '+'.
  EXPECT_EQ(seen[0].body, "grant_type=password&password=s3cr%26t+pass&username=jane%40example.com");
}

TEST_F(TokenTest, SlowTokenEndpointIsAConnectionFailure) {
  service.On("POST", "/token", [](const httplib::Request&, httplib::Response& res) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    res.set_content("{}", "application/json");
  });
  // The limit is shorter than the handler's 1500 ms sleep, so the request fails; the output is
  // exactly the connection-problem text built with true, not the false variant used above.
  stub::ShortTimeLimits limits(std::chrono::milliseconds(500));
  stub::Outcome o = Capture([&] { server::GetAccessToken("jane@example.com", "pw", product.Repo()); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, ConnectionProblem(true));
}

TEST_F(TokenTest, AuthenticateRenewsAndStores) {
  loginfx::TokenEndpoint endpoint;
  endpoint.Install(service);
  config::inPlaceConfig.Username = "jane@example.com";
  product.Repo().RefreshToken = "R0";
  product.Repo().AccessToken = "A0";
  bool ok = false;
  stub::Outcome o = Capture([&] { ok = server::Authenticate(config::inPlaceConfig); });
  EXPECT_EQ(o.status, -1);
  EXPECT_TRUE(ok);
  EXPECT_EQ(o.out, "");
  // Authenticate sends the stored refresh token, not the access token.
  EXPECT_EQ(service.Requests().at(0).body, "grant_type=refresh_token&refresh_token=R0");
  config::InPlaceConfig saved = product.Read();
  EXPECT_EQ(saved.Username, "jane@example.com");
  // R2 and A2 are the renewed values from the fixture's endpoint; both the saved file and the
  // in-memory config take them.
  EXPECT_EQ(saved.Repositories["orvex"].RefreshToken, "R2");
  EXPECT_EQ(saved.Repositories["orvex"].AccessToken, "A2");
  EXPECT_EQ(config::inPlaceConfig.Repositories["orvex"].AccessToken, "A2");
}

TEST_F(TokenTest, AuthenticateRefusedChangesNothing) {
  loginfx::TokenEndpoint endpoint;
  endpoint.refreshStatus = 400;
  endpoint.refreshBody = R"({"error":"invalid_grant","error_description":"expired"})";
  endpoint.Install(service);
  config::inPlaceConfig.Username = "jane@example.com";
  product.Repo().RefreshToken = "R0";
  bool ok = true;
  stub::Outcome o = Capture([&] { ok = server::Authenticate(config::inPlaceConfig); });
  EXPECT_EQ(o.status, -1);
  EXPECT_FALSE(ok);
  // A refused renewal returns false without exiting and tells the user on stdout; nothing is saved
  // and the in-memory refresh token stays R0.
  EXPECT_EQ(o.out, "orvex-update: your session has timed out\n");
  EXPECT_FALSE(product.Saved());
  EXPECT_EQ(config::inPlaceConfig.Repositories["orvex"].RefreshToken, "R0");
}

TEST_F(TokenTest, AuthenticateWithoutRefreshTokenClearsTheUserName) {
  config::inPlaceConfig.Username = "jane@example.com";
  // With no refresh token stored, no request is sent; the user name is cleared and saved before
  // the process exits with status 1.
  stub::Outcome o = Capture([&] { server::Authenticate(config::inPlaceConfig); });
  EXPECT_EQ(o.status, 1);
  EXPECT_EQ(o.err, "orvex-update: you haven't initialized in-place updates with your Orvex credentials\n");
  EXPECT_TRUE(service.Requests().empty());
  ASSERT_TRUE(product.Saved());
  EXPECT_EQ(product.Read().Username, "");
}

}  // namespace
