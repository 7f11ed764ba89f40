#pragma once
// The request layer every exchange with the update service goes through:
// sending with one overall time limit, sorting the reply's status into "the
// caller reads it" and "the run ends", decoding JSON replies into records,
// and the connection-problem exit in which most service failures end.
// Nothing is retried, and nothing is written to disk here.
#include <chrono>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "utils/json.h"
#include "utils/messages.h"
#include "utils/transport.h"

namespace utils {

// Overall time limits of the tool's requests.
inline constexpr TimeLimit ServiceRequestTimeLimit = std::chrono::seconds(300);    // service GET and POST
inline constexpr TimeLimit TokenRequestTimeLimit = std::chrono::seconds(120);      // token endpoint
inline constexpr TimeLimit ProductSizeProbeTimeLimit = std::chrono::seconds(300);  // distribution size probe
inline constexpr TimeLimit ProductDownloadTimeLimit = std::chrono::seconds(3600);  // distribution download
inline constexpr TimeLimit UpdateDownloadTimeLimit = std::chrono::seconds(600);    // update archive download
inline constexpr TimeLimit LicenseFetchTimeLimit = std::chrono::seconds(120);      // licence text
// The tool package download has NoTimeLimit (transport.h).

// The service's error body, read by callers from 404 replies.
struct ErrorEle {
  int64_t Code = 0;     // "code", not interpreted
  std::string Message;  // "message", text for the user
};
struct ErrorResponse {
  ErrorEle Error;  // "error"
};
void DecodeJson(const nlohmann::json& j, ErrorEle& v);
void DecodeJson(const nlohmann::json& j, ErrorResponse& v);

// "if you continue to have this problem, please report to Orvex at <support URL>"
std::string SupportLine();

// Writes the connection-problem lines and ends the run with status 1: with an
// error, first "unable to connect to Orvex Update" (the error itself goes to
// the verbose log), then always "there is a problem connecting to Orvex
// Update, please try again" and the support line.
[[noreturn]] void HandleUnableToConnectErrorAndExit(const Error& err = std::nullopt);

// Sends with a new client limited to `limit` overall; a transport failure
// (malformed URL, no connection, TLS failure, time limit) ends the run
// through HandleUnableToConnectErrorAndExit with its error.
Reply SendRequest(const Request& request, TimeLimit limit);

// The status table: returns for 200, 201, 202, 403 (silently), 400, 401
// (verbose "your session has timed out") and 404 (verbose "resource not
// found"); 429 ends the run with the busy message, 500 and every other status
// with the connection-problem lines.
void handleErrorResponses(const Reply& reply);

// SendRequest, the status line to the verbose log, then the status table.
Reply invokeRequest(const Request& request, TimeLimit limit);

// A GET for a file download: "Authorization: Bearer <authHeaderValue>" only
// when the value is not empty, no other header, the caller's time limit, the
// status table applied. The body is left for the caller to read or stream.
Reply InvokeDownloadRequest(const std::string& url, const std::string& authHeaderValue, TimeLimit timeout);

// Reads the whole body and decodes it into v. A read failure ends the run
// ("there is an error reading the response from Orvex Update" to the verbose
// log, then the connection-problem lines with the error); a body that does not
// decode ends it too ("there is an error processing the response from Orvex
// Update" and the decoder's error to the verbose log, then the
// connection-problem lines without a cause). The reply is used up.
void readReplyBody(Reply& reply, std::string& body);
template <class T>
void ProcessResponseFromServer(Reply& reply, T& v) {
  std::string body;
  readReplyBody(reply, body);
  if (Error err = DecodeJsonRecord(body, v)) {
    Logln("there is an error processing the response from Orvex Update", *err);
    HandleUnableToConnectErrorAndExit();
  }
}

// As ProcessResponseFromServer, but a body that does not decode gives the
// error "there is an error processing the response from Orvex Update" to the
// caller instead of ending the run.
inline constexpr const char* ErrProcessingResponse = "there is an error processing the response from Orvex Update";
template <class T>
Error ProcessServerResponse(Reply& reply, T& v) {
  std::string body;
  readReplyBody(reply, body);
  if (DecodeJsonRecord(body, v)) return std::string(ErrProcessingResponse);
  return std::nullopt;
}

// Form fields in application/x-www-form-urlencoded form: names and values
// percent-encoded (a space as "+"), joined with "&" in ascending order of name.
using FormFields = std::vector<std::pair<std::string, std::string>>;
std::string EncodeForm(const FormFields& fields);

// Overwrites a text that held a secret, then empties it.
void CleanseString(std::string& s);

// Cleanses a secret when the scope ends, however it ends.
class CleanseOnExit {
 public:
  explicit CleanseOnExit(std::string& secret) : secret_(secret) {}
  ~CleanseOnExit() { CleanseString(secret_); }
  CleanseOnExit(const CleanseOnExit&) = delete;
  CleanseOnExit& operator=(const CleanseOnExit&) = delete;

 private:
  std::string& secret_;
};

}  // namespace utils
