/*
 * Appends one JSON object per request to a file opened in append mode at construction; with an
 * empty path the stream stays closed and Write does nothing. Write builds the line outside the
 * lock and holds the mutex only to write and flush, so lines from concurrent workers never
 * interleave.
 */
#include "request_log.h"

#include "util.h"

#include <nlohmann/json.hpp>

#include <set>
#include <stdexcept>

namespace service {

RequestLog::RequestLog(const std::string& path) {
  if (path.empty()) return;
  out_.open(path, std::ios::app);
  if (!out_) throw std::runtime_error("cannot open the request log " + path);
}

void RequestLog::Write(const httplib::Request& req, const std::string& endpoint, int status,
                       const std::string& fault) {
  if (!out_.is_open()) return;
  // The server library records the connection's addresses among the headers; they were not sent.
  static const std::set<std::string> notSent = {"REMOTE_ADDR", "REMOTE_PORT", "LOCAL_ADDR", "LOCAL_PORT"};

  nlohmann::ordered_json line;
  line["time"] = NowMillis();
  line["method"] = req.method;
  line["path"] = req.path;
  line["target"] = req.target;
  line["endpoint"] = endpoint;
  line["headers"] = nlohmann::ordered_json::object();
  for (const auto& [name, value] : req.headers) {
    if (notSent.count(name)) continue;
    auto& slot = line["headers"][name];
    // Repeated headers merge into one field joined by ", ", e.g. two Accept headers a and b log as
    // "a, b".
    slot = slot.is_null() ? value : slot.get<std::string>() + ", " + value;
  }
  if (req.method == "POST") line["body"] = req.body;
  line["status"] = status;
  line["fault"] = fault.empty() ? nlohmann::ordered_json() : nlohmann::ordered_json(fault);

  // Invalid UTF-8 in a header or body would make dump throw; replace substitutes U+FFFD instead,
  // so binary bodies still log.
  std::string text = line.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::lock_guard<std::mutex> lock(mutex_);
  out_ << text << '\n';
  // Flushing every line lets tests read the log while the service runs.
  out_.flush();
}

}  // namespace service
