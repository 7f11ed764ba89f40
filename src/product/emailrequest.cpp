#include "product/emailrequest.h"

#include <nlohmann/json.hpp>

namespace product {

namespace {

// Characters that must not appear raw in a body that may end up inside HTML
// or a script, as the usual JSON encoders of web services write them.
std::string escapeForHTML(const std::string& json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    char c = json[i];
    if (c == '<') {
      out += "\\u003c";
    } else if (c == '>') {
      out += "\\u003e";
    } else if (c == '&') {
      out += "\\u0026";
    } else if (c == '\xe2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
               (json[i + 2] == '\xa8' || json[i + 2] == '\xa9')) {
      out += json[i + 2] == '\xa8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

}  // namespace

utils::Error EncodeEmailRequest(const EmailRequest& request, std::string& body) {
  try {
    nlohmann::ordered_json j;
    j["product-name"] = request.ProductName;
    j["product-version"] = request.ProductVersion;
    j["platform-name"] = request.PlatformName;
    j["platform-version"] = request.PlatformVersion;
    j["channel"] = request.Channel;
    j["diff-mode"] = request.DiffMode;
    j["timestamp-start"] = request.TimestampStart;
    j["timestamp-end"] = request.TimestampEnd;
    body = escapeForHTML(j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace)) + "\n";
  } catch (const nlohmann::json::exception& e) {
    return std::string(e.what());
  }
  return std::nullopt;
}

}  // namespace product
