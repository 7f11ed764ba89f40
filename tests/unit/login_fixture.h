/*
 * Sets up the login tests: a token handler installed on a test server, a product directory whose
 * configuration names that server as its one enabled repository, and a redirect of standard input.
 * Product replaces the process-wide configuration record in its constructor, so it must exist
 * before the code under test reads that record. Stdin lets that code read a typed password.
 */
#pragma once
// A product whose configuration points at the stand-in service's token
// endpoint, a token endpoint that knows one password, and a way to type into
// standard input.
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>

#include "config/config.h"
#include "config/layout.h"
#include "tls_stub_server.h"
#include "utils/fileops.h"

namespace loginfx {

inline const char* AppKey = "YXBwOmtleQ==";
// The password holds '&' and a space, which a form body must escape for the handler to see the
// same value.
inline const char* Password = "s3cr&t pass";

// The password grant accepts Password; the refresh grant answers with
// refreshStatus/refreshBody.
struct TokenEndpoint {
  int refreshStatus = 200;
  std::string refreshBody = R"({"access_token":"A2","refresh_token":"R2","token_type":"bearer","expires_in":3600})";

  // The handler reads refreshStatus and refreshBody as each request arrives, so a test may change
  // them after installing, and the endpoint must outlive the server's use of it. Any grant other
  // than password, or none at all, gets the refresh reply.
  void Install(stub::Server& s) {
    s.On("POST", "/token", [this](const httplib::Request& req, httplib::Response& res) {
      const std::string grant = req.get_param_value("grant_type");
      if (grant == "password" && req.get_param_value("password") == Password) {
        res.set_content(R"({"access_token":"A1","refresh_token":"R1","scope":"x","expires_in":3600})",
                        "application/json");
      } else if (grant == "password") {
        res.status = 400;
        res.set_content(R"({"error":"invalid_grant","error_description":"Authentication failed"})",
                        "application/json");
      } else {
        res.status = refreshStatus;
        res.set_content(refreshBody, "application/json");
      }
    });
  }
};

class Product {
 public:
  explicit Product(stub::Server& s) {
    // The process id and a counter give each Product its own directory.
    static std::atomic<int> counter{0};
    dir_ = (std::filesystem::temp_directory_path() /
            ("orvex-login-" + std::to_string(getpid()) + "-" + std::to_string(counter++)))
               .string();
    std::filesystem::create_directories(dir_ + "/updates");
    config::InPlaceConfig c;
    c.ActiveProdDir = dir_;
    c.InPlaceHome = dir_ + "/home";
    c.UUID = "0b4f9c1e-5a7d-4e8f-9a6b-3c2d1e0f9a8b";
    utils::UpdateRepository r;
    r.Enabled = true;
    r.Name = "Orvex Update Repository";
    r.URL = s.URL("");
    r.TokenURL = s.URL("/token");
    r.AppKey = AppKey;
    c.Repositories["orvex"] = r;
    // The record is only set in memory, not written to disk; Saved() tells whether the code under
    // test wrote it.
    config::inPlaceConfig = c;
  }
  ~Product() { std::filesystem::remove_all(dir_); }

  // operator[] adds an empty repository if the entry was removed.
  utils::UpdateRepository& Repo() { return config::inPlaceConfig.Repositories["orvex"]; }
  bool Saved() const { return std::filesystem::exists(config::ConfigFilePath(dir_)); }
  config::InPlaceConfig Read() const { return config::ParseConfig(utils::ReadFile(config::ConfigFilePath(dir_))); }

 private:
  std::string dir_;
};

// Standard input reads `text` while this lives.
class Stdin {
 public:
  explicit Stdin(const std::string& text) {
    int p[2];
    EXPECT_EQ(pipe(p), 0);
    // The whole text is written before anything reads, so it must fit in the pipe's buffer.
    // Closing the write end makes reads stop at the end of the text.
    EXPECT_EQ(write(p[1], text.data(), text.size()), ssize_t(text.size()));
    close(p[1]);
    saved_ = dup(0);
    dup2(p[0], 0);
    close(p[0]);
  }
  ~Stdin() {
    dup2(saved_, 0);
    close(saved_);
  }

 private:
  int saved_ = -1;
};

inline std::string InvalidCredentials() {
  return "orvex-update: Invalid credentials\n"
         "Please enter valid Orvex credentials\n"
         "If you already have a Orvex account and authentication is still failing, please report to Orvex at "
         "https://support.example.\n";
}

}  // namespace loginfx
