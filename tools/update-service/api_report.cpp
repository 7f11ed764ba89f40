// The update report: checks the request body and answers with the PDF summary.
#include "endpoints.h"

#include "pdf.h"
#include "util.h"

namespace service {

namespace {

// fill replaces each placeholder; product orvexmx, version 3.2.0 and timestamp-end 300 give
// filename="orvexmx-3.2.0-300.pdf".
const char kDefaultDisposition[] = "attachment; filename=\"{product-name}-{product-version}-{timestamp-end}.pdf\"";

// A message naming what is wrong with the body, or an empty text when it is a valid report request.
std::string checkBody(const nlohmann::json& body) {
  // Checks run in a fixed order, and only the first problem is reported.
  if (!body.is_object()) return "the report request must be a JSON object";
  const char* texts[] = {"product-name", "product-version", "platform-name", "platform-version", "channel"};
  for (const char* key : texts) {
    if (!body.contains(key) || !body[key].is_string()) return std::string("'") + key + "' must be a string";
  }
  if (!body.contains("diff-mode") || !body["diff-mode"].is_boolean()) return "'diff-mode' must be a boolean";
  for (const char* key : {"timestamp-start", "timestamp-end"}) {
    // A JSON number such as 300.0 is a float in nlohmann::json and fails is_number_integer.
    if (!body.contains(key) || !body[key].is_number_integer()) return std::string("'") + key + "' must be an integer";
  }
  return "";
}

// The get<> calls assume checkBody already passed; with a missing key or a wrong type
// nlohmann::json would throw.
std::string fill(std::string text, const nlohmann::json& body, const Account& account) {
  const std::pair<std::string, std::string> values[] = {
      {"{product-name}", body["product-name"].get<std::string>()},
      {"{product-version}", body["product-version"].get<std::string>()},
      {"{platform-name}", body["platform-name"].get<std::string>()},
      {"{platform-version}", body["platform-version"].get<std::string>()},
      {"{channel}", body["channel"].get<std::string>()},
      {"{timestamp-start}", std::to_string(body["timestamp-start"].get<int64_t>())},
      {"{timestamp-end}", std::to_string(body["timestamp-end"].get<int64_t>())},
      {"{email}", account.email},
  };
  for (const auto& [key, value] : values) {
    // The search resumes after the inserted value, so a value that contains a placeholder, such as
    // channel "{channel}", is not replaced again and cannot loop.
    for (size_t pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + value.size())) {
      text.replace(pos, key.size(), value);
    }
  }
  return text;
}

}  // namespace

Reply HandleReport(const httplib::Request& req, const Account& account, const Catalog& catalog) {
  // A prefix match also accepts parameters, as in "application/json; charset=utf-8".
  if (req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
    return ErrorReply(400, "the report request must be sent as application/json");
  }
  // With exceptions turned off, bad JSON gives a discarded value instead of throwing.
  auto body = nlohmann::json::parse(req.body, nullptr, false);
  if (body.is_discarded()) return ErrorReply(400, "the report request is not valid JSON");
  std::string problem = checkBody(body);
  if (!problem.empty()) return ErrorReply(400, "invalid report request: " + problem);

  std::string name = body["product-name"];
  std::string version = body["product-version"];
  bool known = false;
  // Needs an exact match of both name and version; no fallback product is looked up.
  for (const auto& p : catalog.products) known = known || (p.name == name && p.version == version);
  if (!known) return ErrorReply(404, "product '" + name + "-" + version + "' is not known to Orvex Update");

  Reply r;
  r.contentType = "application/pdf";
  // A configured PDF file is sent as is instead of the generated summary.
  if (!catalog.settings.reportPdf.empty()) {
    r.file = catalog.settings.reportPdf;
  } else {
    r.body = MakeSummaryPdf({
        "Orvex Update summary",
        "Product: " + name + "-" + version,
        "Platform: " + body["platform-name"].get<std::string>() + " " + body["platform-version"].get<std::string>(),
        "Channel: " + body["channel"].get<std::string>(),
        "Updates after " + std::to_string(body["timestamp-start"].get<int64_t>()) + " up to " +
            std::to_string(body["timestamp-end"].get<int64_t>()),
        "Account: " + account.email,
    });
  }
  // An unset setting uses the default pattern; a setting that is present but empty leaves out the
  // header.
  std::string disposition = catalog.settings.reportContentDisposition.value_or(kDefaultDisposition);
  if (!disposition.empty()) r.headers.emplace_back("Content-Disposition", fill(disposition, body, account));
  return r;
}

}  // namespace service
