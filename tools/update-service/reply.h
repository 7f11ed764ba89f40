// A reply as the endpoints prepare it, before faults shape it and the server sends it.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace service {

// How the body goes out. Everything but Whole sends the headers first and then cuts the
// body short or announces a length of its own, to stand in for a broken connection.
enum class BodyMode {
  Whole,           // the whole body under its true Content-Length
  Stall,           // true Content-Length, cutAfter bytes, then nothing until stallSeconds pass
  Truncate,        // true Content-Length, cutAfter bytes, then the connection closes
  LengthOverride,  // Content-Length: lengthHeader, the whole body, then the connection closes
};

struct Reply {
  int status = 200;
  std::string contentType = "application/json";
  std::string body;
  std::filesystem::path file;  // when not empty the body is streamed from this file
  std::vector<std::pair<std::string, std::string>> headers;

  BodyMode mode = BodyMode::Whole;
  int64_t cutAfter = 0;
  double stallSeconds = 0;
  std::string lengthHeader;
};

inline Reply JsonReply(int status, const nlohmann::ordered_json& value) {
  Reply r;
  r.status = status;
  r.body = value.dump();
  return r;
}

// The service error body: {"error":{"code":N,"message":"..."}}.
inline Reply ErrorReply(int status, const std::string& message) {
  nlohmann::ordered_json body;
  body["error"]["code"] = status;
  body["error"]["message"] = message;
  return JsonReply(status, body);
}

}  // namespace service
