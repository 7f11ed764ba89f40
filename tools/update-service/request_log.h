// The request log: one JSON line per request, so that tests can check what the tool sent
// (headers with Authorization, form and report bodies).
#pragma once

#include <httplib.h>

#include <fstream>
#include <mutex>
#include <string>

namespace service {

class RequestLog {
 public:
  // An empty path keeps no log; a file that cannot be opened throws std::runtime_error.
  explicit RequestLog(const std::string& path);

  // {"time":ms,"method":..,"path":..,"target":..,"endpoint":..,"headers":{..},"body":..,"status":N,"fault":..}
  // "body" only for POST; "fault" is null when no fault was injected.
  void Write(const httplib::Request& req, const std::string& endpoint, int status, const std::string& fault);

 private:
  std::mutex mutex_;
  std::ofstream out_;
};

}  // namespace service
