#pragma once
// An HTTPS server on the loopback address that hands out the licence text,
// trusted through ORVEX_UPDATE_CA_FILE, for the tests that build distributions.
#define CPPHTTPLIB_OPENSSL_SUPPORT
#include <httplib.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "config/settings.h"

namespace enginefx {

class LicenseServer {
 public:
  // What the next replies carry.
  int status = 200;
  std::string body = "LICENSE TEXT\n";
  bool stallBody = false;  // send part of the body, then stall past the time limit
  // These are atomic because the handler runs on the server thread while the test reads them.
  std::atomic<int> requests{0};
  std::atomic<bool> sawAuthorization{false};

  LicenseServer() {
    dir_ = (std::filesystem::temp_directory_path() / ("orvex-license-" + std::to_string(::getpid()))).string();
    std::filesystem::create_directories(dir_);
    const std::string cmd = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2"
                            " -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
                            dir_ + "/key.pem -out " + dir_ + "/cert.pem >/dev/null 2>&1";
    EXPECT_EQ(std::system(cmd.c_str()), 0);
    server_ = std::make_unique<httplib::SSLServer>((dir_ + "/cert.pem").c_str(), (dir_ + "/key.pem").c_str());
    server_->Get("/license/LICENSE.txt", [this](const httplib::Request& req, httplib::Response& res) {
      ++requests;
      if (req.has_header("Authorization")) sawAuthorization = true;
      res.status = status;
      if (stallBody) {
        // The provider is called again after each write: the first call sends four bytes, the next
        // sleeps 1.5 s before ending, so the client sees a body that starts and then stops.
        res.set_chunked_content_provider("text/plain", [](size_t offset, httplib::DataSink& sink) {
          if (offset == 0) return sink.write("part", 4);
          std::this_thread::sleep_for(std::chrono::milliseconds(1500));
          sink.done();
          return true;
        });
      } else {
        res.set_content(body, "text/plain");
      }
    });
    // Binding to any free port avoids a fixed one; the chosen port goes into url().
    port_ = server_->bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    setenv("ORVEX_UPDATE_LICENSE_URL", url().c_str(), 1);
    setenv("ORVEX_UPDATE_CA_FILE", (dir_ + "/cert.pem").c_str(), 1);
    config::ReloadSettings();
  }

  ~LicenseServer() {
    // Stop comes before join because listen_after_bind blocks the thread until the server stops.
    server_->stop();
    thread_.join();
    unsetenv("ORVEX_UPDATE_LICENSE_URL");
    unsetenv("ORVEX_UPDATE_CA_FILE");
    config::ReloadSettings();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/license/LICENSE.txt"; }

 private:
  std::string dir_;
  std::unique_ptr<httplib::SSLServer> server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace enginefx
