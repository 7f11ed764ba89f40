#pragma once
// A stand-in HTTPS service on the loopback address for the request layer and
// login tests: a certificate made for 127.0.0.1 in the test, trusted through
// ORVEX_UPDATE_CA_FILE; routes set per test; every request recorded.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#include <httplib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "config/settings.h"
#include "utils/messages.h"
#include "utils/transport.h"

namespace stub {

struct Recorded {
  std::string method;
  std::string path;
  std::string body;
  httplib::Headers headers;
  bool HasHeader(const std::string& name) const { return headers.count(name) > 0; }
  std::string Header(const std::string& name) const {
    auto it = headers.find(name);
    return it == headers.end() ? "" : it->second;
  }
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// A certificate and key for 127.0.0.1, made once per test program and removed
// when it ends.
struct CertFiles {
  std::string dir;
  ~CertFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

inline const std::string& certDir() {
  static const CertFiles files = [] {
    std::string d = (std::filesystem::temp_directory_path() / ("orvex-tls-stub-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(d);
    const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                            " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                            d + "/key.pem -out " + d + "/cert.pem >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    return CertFiles{d};
  }();
  return files.dir;
}

class Server {
 public:
  Server() {
    const std::string dir = certDir();
    server_ = std::make_unique<httplib::SSLServer>((dir + "/cert.pem").c_str(), (dir + "/key.pem").c_str());
    auto dispatch = [this](const httplib::Request& req, httplib::Response& res) {
      Handler handler;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.push_back({req.method, req.path, req.body, req.headers});
        auto it = routes_.find(req.method + " " + req.path);
        if (it != routes_.end()) handler = it->second;
      }
      if (handler)
        handler(req, res);
      else
        res.status = 404;
    };
    server_->Get(".*", dispatch);
    server_->Post(".*", dispatch);
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    TrustCertificate(true);
  }

  ~Server() {
    server_->stop();
    thread_.join();
  }

  // Trusts the test certificate (or not) through the settings.
  static void TrustCertificate(bool trusted) {
    if (trusted)
      setenv("ORVEX_UPDATE_CA_FILE", (certDir() + "/cert.pem").c_str(), 1);
    else
      unsetenv("ORVEX_UPDATE_CA_FILE");
    setenv("ORVEX_UPDATE_SUPPORT_URL", "https://support.example", 1);
    config::ReloadSettings();
  }

  std::string URL(const std::string& path) const { return "https://127.0.0.1:" + std::to_string(port_) + path; }
  int Port() const { return port_; }

  void On(const std::string& method, const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    routes_[method + " " + path] = std::move(handler);
  }

  // A fixed reply: status, body, content type.
  void Reply(const std::string& method, const std::string& path, int status, std::string body,
             std::string type = "application/json") {
    On(method, path, [=](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      if (!body.empty() || status != 204) res.set_content(body, type.c_str());
    });
  }

  std::vector<Recorded> Requests() {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
  }

 private:
  std::unique_ptr<httplib::SSLServer> server_;
  std::thread thread_;
  int port_ = 0;
  std::mutex mutex_;
  std::map<std::string, Handler> routes_;
  std::vector<Recorded> requests_;
};

// What a call printed and how it ended.
struct Outcome {
  int status = -1;  // the exit status, -1 when the call returned
  std::string out;
  std::string err;
};

template <class F>
Outcome Capture(F&& f) {
  Outcome o;
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  try {
    f();
  } catch (const utils::Exit& e) {
    o.status = e.status;
  }
  o.err = testing::internal::GetCapturedStderr();
  o.out = testing::internal::GetCapturedStdout();
  return o;
}

// The connection-problem lines, with or without the "unable to connect" line.
inline std::string ConnectionProblem(bool unableToConnect) {
  return std::string(unableToConnect ? "orvex-update: unable to connect to Orvex Update\n" : "") +
         "orvex-update: there is a problem connecting to Orvex Update, please try again\n"
         "if you continue to have this problem, please report to Orvex at https://support.example\n";
}

// Shortens every time limit while it lives.
struct ShortTimeLimits {
  explicit ShortTimeLimits(std::chrono::milliseconds limit) { utils::SetTimeLimitOverride(limit); }
  ~ShortTimeLimits() { utils::SetTimeLimitOverride(std::nullopt); }
};

// Verbose mode while it lives.
struct Verbose {
  Verbose() { utils::EnableVerboseMode(); }
  ~Verbose() { utils::DisableVerboseMode(); }
};

}  // namespace stub
