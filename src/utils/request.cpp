/*
 * Builds the request layer on TrySendRequest: invokeRequest sends, logs the status and applies the
 * status table, so a caller that gets a Reply back holds an accepted status and still owns the
 * unread body. The body helpers either read it whole or leave it to the caller, and form encoding
 * and cleansing keep request secrets from lingering.
 */
#include "utils/request.h"

#include <openssl/crypto.h>

#include <algorithm>

#include "config/settings.h"

namespace utils {

void DecodeJson(const nlohmann::json& j, ErrorEle& v) {
  JsonField(j, "code", v.Code);
  JsonField(j, "message", v.Message);
}

void DecodeJson(const nlohmann::json& j, ErrorResponse& v) { JsonField(j, "error", v.Error); }

// The support address is read from the settings at each call.
std::string SupportLine() {
  return "if you continue to have this problem, please report to Orvex at " + config::Settings().supportURL;
}

void HandleUnableToConnectErrorAndExit(const Error& err) {
  if (err) {
    HandleError("unable to connect to Orvex Update");
    Logln(*err);
  }
  PrintErrorMessageAndExit("there is a problem connecting to Orvex Update, please try again", SupportLine());
}

Reply SendRequest(const Request& request, TimeLimit limit) {
  Reply reply;
  if (Error err = TrySendRequest(request, limit, reply)) HandleUnableToConnectErrorAndExit(err);
  return reply;
}

void handleErrorResponses(const Reply& reply) {
  const int code = reply.StatusCode();
  // 429 and 500 are settled before the table, and every status the switch does not list also ends
  // the run.
  if (code == 429)
    PrintErrorMessageAndExit("servers are busy at the moment. Please try again later.", SupportLine());
  if (code == 500) HandleUnableToConnectErrorAndExit();
  switch (code) {
    case 200:
    case 201:
    case 202:
    // 403 returns without a log line, leaving the caller to read the reply.
    case 403:
      return;
    case 400:
    case 401:
      Logf(KeywordInMsg + ": %v\n", "your session has timed out");
      return;
    case 404:
      Logln(KeywordInMsg + ": resource not found");
      return;
    default:
      HandleUnableToConnectErrorAndExit();
  }
}

Reply invokeRequest(const Request& request, TimeLimit limit) {
  Reply reply = SendRequest(request, limit);
  Logf("Status Code: %v\n", reply.Status());
  handleErrorResponses(reply);
  return reply;
}

Reply InvokeDownloadRequest(const std::string& url, const std::string& authHeaderValue, TimeLimit timeout) {
  Request request;
  request.method = "GET";
  request.url = url;
  // An empty token sends no Authorization header at all rather than a bare "Bearer ".
  if (!authHeaderValue.empty()) request.headers.emplace_back("Authorization", "Bearer " + authHeaderValue);
  return invokeRequest(request, timeout);
}

void readReplyBody(Reply& reply, std::string& body) {
  if (Error err = reply.ReadAll(body)) {
    Logln("there is an error reading the response from Orvex Update");
    HandleUnableToConnectErrorAndExit(err);
  }
}

namespace {

// Keeps letters, digits and "-_.~", turns a space into "+" and every other byte into %XX with
// upper-case hex, so "a b/c" becomes "a+b%2Fc".
void appendEscaped(std::string& out, const std::string& s) {
  static const char hex[] = "0123456789ABCDEF";
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~') {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
}

}  // namespace

std::string EncodeForm(const FormFields& fields) {
  std::vector<const std::pair<std::string, std::string>*> sorted;
  size_t room = 0;
  for (const auto& f : fields) {
    sorted.push_back(&f);
    // In the worst case every byte becomes three characters, plus one "=" and one "&" per field.
    room += 3 * (f.first.size() + f.second.size()) + 2;
  }
  // The sort is stable, so fields sharing a name keep their given order; {b=1, a=x y} encodes as
  // "a=x+y&b=1".
  std::stable_sort(sorted.begin(), sorted.end(), [](auto* a, auto* b) { return a->first < b->first; });
  // Reserved up front so that a value such as a password is never left behind
  // in a buffer given up while the text grows.
  std::string out;
  out.reserve(room);
  for (const auto* f : sorted) {
    if (!out.empty()) out += '&';
    appendEscaped(out, f->first);
    out += '=';
    appendEscaped(out, f->second);
  }
  return out;
}

void CleanseString(std::string& s) {
  // The spare room of the buffer is wiped too: it may hold an older, longer value.
  s.resize(s.capacity());
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

}  // namespace utils
