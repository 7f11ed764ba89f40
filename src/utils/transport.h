#pragma once
// One HTTPS exchange: the request as built, and the reply as it arrives.
//
// Sending returns as soon as the final reply's status line and headers are in
// (redirects are followed first); the body stays on the wire until the caller
// reads it. That lets a caller look at the status and headers (a size probe
// reads only Content-Length) and then either read a small body whole, stream
// a large one through libcurl's fixed receive buffer into a file, or close the
// reply without reading it. A body can be read once; after that, or after
// Close, the reply is used up and its connection released.
//
// TLS is always verified against the system's trusted roots; the CA bundle of
// ORVEX_UPDATE_CA_FILE, when set, is trusted in addition to them.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/messages.h"

namespace utils {

// An overall time limit: connecting, sending, waiting and reading the body.
// Zero means no limit.
using TimeLimit = std::chrono::milliseconds;
inline constexpr TimeLimit NoTimeLimit{0};

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;             // used unchanged
  Headers headers;             // sent as given, in order
  std::string body;            // sent with a POST
  bool httpsOnly = false;      // refuse a link, or a redirect, that is not https
};

// Called after each piece of the body has been stored, with its size in bytes.
using ProgressFunc = std::function<void(size_t bytes)>;
// Takes each piece of the body as it arrives; an error stops the transfer.
using BodySink = std::function<Error(std::string_view piece)>;

class Reply {
 public:
  Reply();
  ~Reply();
  Reply(Reply&&) noexcept;
  Reply& operator=(Reply&&) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;

  int StatusCode() const;
  // The status code and reason phrase, for example "404 Not Found".
  const std::string& Status() const;
  // The first value of the named header (any letter case); nothing when absent.
  std::optional<std::string> Header(std::string_view name) const;
  // Every header line of the final reply, in the order received.
  const Headers& AllHeaders() const;
  // Content-Length as a decimal signed 64-bit number; nothing when the header
  // is absent or does not parse.
  std::optional<int64_t> ContentLength() const;

  // Passes the body piece by piece to sink. A transport failure (time limit
  // included) gives its error; an error of the sink is given back unchanged.
  // An exception thrown by the sink ends the transfer and is rethrown here.
  Error ReadBody(const BodySink& sink);
  // The whole body (for small replies: JSON, a licence text).
  Error ReadAll(std::string& out);
  // Writes the body to an open file descriptor, calling progress after each
  // piece. A failed write gives "write <what>: <system message>".
  Error WriteBodyTo(int fd, const ProgressFunc& progress = {}, std::string_view what = "file");

  // Abandons an unread body and releases the connection. Idempotent.
  void Close();
  // True once the body has been read or the reply closed.
  bool Used() const;

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
  friend Error TrySendRequest(const Request& request, TimeLimit limit, Reply& reply);
};

// Sends the request over a new connection and waits for the final reply's
// headers. A malformed URL, a refused scheme, a TLS or connection failure, or
// the time limit reached before the headers arrived give the error text.
Error TrySendRequest(const Request& request, TimeLimit limit, Reply& reply);

// For tests: every limit other than NoTimeLimit becomes this one, so that a
// slow reply can be tried in a second instead of minutes. nullopt restores.
void SetTimeLimitOverride(std::optional<TimeLimit> limit);
// The limit a request with the given nominal limit is sent with.
TimeLimit EffectiveTimeLimit(TimeLimit limit);

}  // namespace utils
