/*
 * Carries out HTTP exchanges with libcurl's multi interface so that a request can stop once the
 * final reply's headers are in. TrySendRequest configures the handles and drives the transfer
 * until onBody pauses at the first body piece; the caller later resumes it once through ReadBody,
 * ReadAll or WriteBodyTo. All transfer state lives in Reply::Impl, which the libcurl callbacks
 * reach through their userdata pointer. Redirects and interim replies are parsed but set aside, so
 * only the last header block becomes the Reply. release frees the handles and wipes the header
 * lines and request body on Close, after a body read and on destruction.
 */
#include "utils/transport.h"

#include <curl/curl.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <exception>
#include <mutex>

#include "config/settings.h"
#include "utils/fileops.h"
#include "utils/format.h"

namespace utils {

namespace {

// Holds a process-wide override of request time limits, empty until SetTimeLimitOverride sets it.
std::optional<TimeLimit>& limitOverride() {
  static std::optional<TimeLimit> o;
  return o;
}

// libcurl's global state is set up once, before the first request.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Compares header names for ASCII-only, case-insensitive equality; texts of different lengths
// never match.
bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x += 'a' - 'A';
    if (y >= 'A' && y <= 'Z') y += 'a' - 'A';
    if (x != y) return false;
  }
  return true;
}

// Trims spaces and tabs at both ends, and also CR and LF at the end, because header lines arrive
// with their line break.
std::string_view trimSpace(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
    s.remove_suffix(1);
  return s;
}

// The reason phrase for replies whose status line carries none (HTTP/2).
const char* reasonPhrase(int code) {
  switch (code) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 413: return "Request Entity Too Large";
    case 415: return "Unsupported Media Type";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "";
  }
}

// Lists the statuses whose block onHeader sets aside when it carries a non-empty Location.
bool isFollowedRedirect(int code) {
  return code == 301 || code == 302 || code == 303 || code == 307 || code == 308;
}

// Does the same wipe as CleanseString, for the request body held in Impl.
void cleanse(std::string& s) {
  // The spare room of the buffer is wiped too: it may hold an older, longer value.
  s.resize(s.capacity());
  if (!s.empty()) OPENSSL_cleanse(s.data(), s.size());
  s.clear();
}

}  // namespace

void SetTimeLimitOverride(std::optional<TimeLimit> limit) { limitOverride() = limit; }

TimeLimit EffectiveTimeLimit(TimeLimit limit) {
  // NoTimeLimit is never replaced; any other limit gives way to the override, so an override of 5
  // s turns a 300 s limit into 5 s.
  if (limit == NoTimeLimit || !limitOverride()) return limit;
  return *limitOverride();
}

// Impl sits behind a unique_ptr, so moving a Reply keeps its address, which libcurl holds as the
// userdata of every callback.
struct Reply::Impl {
  CURLM* multi = nullptr;
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  std::string requestBody;  // kept until the exchange ends: libcurl sends from it
  std::string method;
  std::string url;
  // libcurl writes its detailed error text here; describe prefers it to the generic text for the
  // result code.
  char errbuf[CURL_ERROR_SIZE] = {0};
  std::string caFile;
  std::string caError;

  // The header block being received; redirects and interim replies each have one.
  int blockCode = 0;
  std::string blockReason;
  Headers blockHeaders;

  // The final reply, once its headers are complete.
  bool finalHeaders = false;
  int code = 0;
  std::string status;
  Headers headers;

  bool holdBody = true;  // pause at the first piece of the body until a reader comes
  // Set by onBody when it asks libcurl to pause; ReadBody then resumes the transfer before driving
  // it.
  bool paused = false;
  bool done = false;
  CURLcode result = CURLE_OK;
  std::string driveError;
  const BodySink* sink = nullptr;
  Error sinkError;
  std::exception_ptr sinkException;
  // Set by ReadBody or Close, so a Reply hands out its body only once.
  bool used = false;

  ~Impl() { release(); }

  // Can run more than once, because each pointer is nulled once freed; the easy handle leaves the
  // multi handle before either is cleaned up.
  void release() {
    if (easy) {
      if (multi) curl_multi_remove_handle(multi, easy);
      curl_easy_cleanup(easy);
      easy = nullptr;
    }
    if (multi) {
      curl_multi_cleanup(multi);
      multi = nullptr;
    }
    // The header lines carry credentials: wipe them before they are freed.
    for (curl_slist* l = headerList; l; l = l->next)
      if (l->data) OPENSSL_cleanse(l->data, std::strlen(l->data));
    curl_slist_free_all(headerList);
    headerList = nullptr;
    cleanse(requestBody);
  }

  // The status text uses the line's own reason, else a known phrase, else the bare code: "HTTP/2
  // 200" gives "200 OK", and an unlisted 299 with no reason gives "299".
  void takeBlockAsFinal() {
    finalHeaders = true;
    code = blockCode;
    headers = blockHeaders;
    std::string reason = blockReason.empty() ? reasonPhrase(code) : blockReason;
    status = reason.empty() ? std::to_string(code) : std::to_string(code) + " " + reason;
  }

  // The text reads Get "<url>": <cause>, with the cause taken first from a CA bundle failure, then
  // a multi-handle failure, then libcurl's error buffer, then the text for result.
  std::string describe() const {
    std::string verb = method == "POST" ? "Post" : method == "GET" ? "Get" : method;
    std::string cause;
    if (!caError.empty())
      cause = caError;
    else if (!driveError.empty())
      cause = driveError;
    else if (errbuf[0])
      cause = errbuf;
    else
      cause = curl_easy_strerror(result);
    return Format("%v \"%v\": %v", verb, url, cause);
  }

  // Runs the transfer until the final headers are in and the body waits
  // (untilHeaders), or until the transfer has ended.
  void drive(bool untilHeaders) {
    // Each turn lets libcurl work, collects its completion message, then waits up to 1000 ms for
    // activity.
    while (!done) {
      int running = 0;
      CURLMcode mc = curl_multi_perform(multi, &running);
      // A multi-handle failure ends the exchange as a receive error carrying the multi error text.
      if (mc != CURLM_OK) {
        done = true;
        result = CURLE_RECV_ERROR;
        driveError = curl_multi_strerror(mc);
        break;
      }
      int left = 0;
      while (CURLMsg* m = curl_multi_info_read(multi, &left)) {
        if (m->msg == CURLMSG_DONE) {
          done = true;
          result = m->data.result;
        }
      }
      // In header mode the loop stops as soon as onBody has paused, leaving the body inside
      // libcurl.
      if (done || (untilHeaders && paused)) break;
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }

  // Called once per header line of every block, status lines included; it must return len, or
  // libcurl aborts the transfer.
  static size_t onHeader(char* buf, size_t size, size_t n, void* userdata) {
    auto* r = static_cast<Impl*>(userdata);
    const size_t len = size * n;
    std::string_view line(buf, len);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
      // A new header block: an interim reply, a redirect or the final reply.
      r->finalHeaders = false;
      r->blockHeaders.clear();
      r->blockReason.clear();
      r->blockCode = 0;
      // "HTTP/1.1 404 Not Found" yields code 404 and reason "Not Found"; "HTTP/2 200" yields 200
      // with no reason, and a code that does not parse leaves 0.
      size_t sp = line.find(' ');
      if (sp != std::string_view::npos) {
        std::string_view rest = line.substr(sp + 1);
        size_t sp2 = rest.find(' ');
        std::string_view codeText = rest.substr(0, sp2);
        std::from_chars(codeText.data(), codeText.data() + codeText.size(), r->blockCode);
        if (sp2 != std::string_view::npos) r->blockReason = std::string(trimSpace(rest.substr(sp2 + 1)));
      }
    } else if (line.empty()) {
      // End of a block. Interim replies and redirects that will be followed
      // are not the reply the caller gets.
      bool interim = r->blockCode >= 100 && r->blockCode < 200;
      bool redirect = false;
      if (isFollowedRedirect(r->blockCode))
        for (const auto& [k, v] : r->blockHeaders)
          if (equalFold(k, "Location") && !v.empty()) redirect = true;
      // A block without a parsed code is never taken as the final reply.
      if (!interim && !redirect && r->blockCode != 0) r->takeBlockAsFinal();
    } else if ((line.front() == ' ' || line.front() == '\t') && !r->blockHeaders.empty()) {
      r->blockHeaders.back().second += " " + std::string(trimSpace(line));
    } else if (size_t colon = line.find(':'); colon != std::string_view::npos) {
      r->blockHeaders.emplace_back(std::string(trimSpace(line.substr(0, colon))),
                                   std::string(trimSpace(line.substr(colon + 1))));
    }
    return len;
  }

  static size_t onBody(char* buf, size_t size, size_t n, void* userdata) {
    auto* r = static_cast<Impl*>(userdata);
    const size_t len = size * n;
    if (!r->finalHeaders) return len;  // the body of a reply the caller does not get
    // Until a reader is attached, the first body piece is refused by pausing, which ends
    // drive(true).
    if (r->holdBody) {
      r->paused = true;
      return CURL_WRITEFUNC_PAUSE;  // libcurl keeps this piece and hands it over again
    }
    // With no sink, the piece is accepted and dropped.
    if (!r->sink) return len;
    // An exception must not cross libcurl: keep it, stop the transfer, and
    // rethrow it once curl has returned.
    try {
      if (Error err = (*r->sink)(std::string_view(buf, len))) {
        r->sinkError = std::move(err);
        // Returning fewer bytes than given makes libcurl end the transfer with a write error;
        // ReadBody then reports the sink's error instead.
        return 0;
      }
    } catch (...) {
      r->sinkException = std::current_exception();
      return 0;
    }
    return len;
  }

  // Runs while libcurl builds the TLS context, and only when a CA bundle is configured.
  static CURLcode onSslContext(CURL*, void* sslctx, void* userdata) {
    auto* r = static_cast<Impl*>(userdata);
    // Adds the extra bundle to the roots libcurl has set up; the system's
    // trusted roots stay in the store.
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(sslctx));
    ERR_clear_error();
    if (!store || X509_STORE_load_file(store, r->caFile.c_str()) != 1) {
      unsigned long e = ERR_get_error();
      const char* why = e ? ERR_reason_error_string(e) : nullptr;
      r->caError = Format("unable to load the CA bundle '%v': %v", r->caFile, why ? why : "no certificate found");
      ERR_clear_error();
      // This error code fails the handshake, and caError becomes the cause that describe reports.
      return CURLE_SSL_CACERT_BADFILE;
    }
    return CURLE_OK;
  }
};

Reply::Reply() : impl_(std::make_unique<Impl>()) {}
Reply::~Reply() = default;
// A moved-from Reply has no Impl; each accessor below then answers as for an empty reply, and Used
// reports it as used.
Reply::Reply(Reply&&) noexcept = default;
Reply& Reply::operator=(Reply&&) noexcept = default;

int Reply::StatusCode() const { return impl_ ? impl_->code : 0; }

const std::string& Reply::Status() const {
  static const std::string empty;
  return impl_ ? impl_->status : empty;
}

// Header names match without regard to case; with repeated names the first one wins.
std::optional<std::string> Reply::Header(std::string_view name) const {
  if (!impl_) return std::nullopt;
  for (const auto& [k, v] : impl_->headers)
    if (equalFold(k, name)) return v;
  return std::nullopt;
}

const Headers& Reply::AllHeaders() const {
  static const Headers empty;
  return impl_ ? impl_->headers : empty;
}

// Only a text that is entirely a number counts: "1048576" gives 1048576, while "12ab" or an empty
// value gives no length.
std::optional<int64_t> Reply::ContentLength() const {
  std::optional<std::string> v = Header("Content-Length");
  if (!v || v->empty()) return std::nullopt;
  int64_t n = 0;
  const char* end = v->data() + v->size();
  auto [p, ec] = std::from_chars(v->data(), end, n);
  if (ec != std::errc() || p != end) return std::nullopt;
  return n;
}

bool Reply::Used() const { return !impl_ || impl_->used; }

void Reply::Close() {
  if (!impl_) return;
  impl_->used = true;
  impl_->release();
}

// Runs once per reply: marks the reply used, attaches the sink, lets onBody pass pieces through,
// resumes a paused transfer, then drives it to the end and releases the handles.
Error Reply::ReadBody(const BodySink& sink) {
  if (!impl_ || impl_->used) return std::string("the reply body has already been read");
  Impl& r = *impl_;
  r.used = true;
  r.sink = &sink;
  r.holdBody = false;
  if (!r.done && r.easy) {
    if (r.paused) {
      r.paused = false;
      // Resuming hands over the held piece at once, through onBody.
      CURLcode rc = curl_easy_pause(r.easy, CURLPAUSE_CONT);
      if (rc != CURLE_OK) {
        r.done = true;
        r.result = rc;
      }
    }
    r.drive(false);
  }
  r.sink = nullptr;
  std::exception_ptr thrown = r.sinkException;
  Error sinkError = r.sinkError;
  Error err;
  // A libcurl failure is reported only when neither the sink's error nor an exception explains the
  // stop.
  if (!thrown && !sinkError && r.result != CURLE_OK) err = r.describe();
  // Handles are freed before rethrowing, so an exception from the sink still leaves nothing open.
  r.release();
  if (thrown) std::rethrow_exception(thrown);
  if (sinkError) return sinkError;
  return err;
}

Error Reply::ReadAll(std::string& out) {
  // out is cleared first; on failure it keeps whatever pieces arrived before the error.
  out.clear();
  return ReadBody([&out](std::string_view piece) -> Error {
    out.append(piece);
    return std::nullopt;
  });
}

Error Reply::WriteBodyTo(int fd, const ProgressFunc& progress, std::string_view what) {
  return ReadBody([&](std::string_view piece) -> Error {
    const size_t size = piece.size();
    // write may take only part of a piece, so the loop repeats until all of it is written, and
    // EINTR is retried.
    while (!piece.empty()) {
      ssize_t w = ::write(fd, piece.data(), piece.size());
      if (w < 0) {
        if (errno == EINTR) continue;
        return OsError("write", what, errno);
      }
      piece.remove_prefix(size_t(w));
    }
    // Progress gets the piece's full size, and only after all of it is written.
    if (progress) progress(size);
    return std::nullopt;
  });
}

Error TrySendRequest(const Request& request, TimeLimit limit, Reply& reply) {
  globalInit();
  // The passed reply is replaced by a fresh one, dropping any earlier exchange it held.
  reply = Reply();
  Reply::Impl& r = *reply.impl_;
  r.method = request.method;
  r.url = request.url;
  r.requestBody = request.body;
  r.easy = curl_easy_init();
  r.multi = curl_multi_init();
  if (!r.easy || !r.multi) {
    reply.Close();
    return std::string("unable to start an HTTP client");
  }
  CURL* e = r.easy;
  curl_easy_setopt(e, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, r.errbuf);
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(e, CURLOPT_MAXREDIRS, 10L);
  // httpsOnly limits both the first request and every redirect to https.
  const char* schemes = request.httpsOnly ? "https" : "http,https";
#if LIBCURL_VERSION_NUM >= 0x075500
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, schemes);
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS_STR, schemes);
#else
  long mask = request.httpsOnly ? CURLPROTO_HTTPS : (CURLPROTO_HTTP | CURLPROTO_HTTPS);
  curl_easy_setopt(e, CURLOPT_PROTOCOLS, mask);
  curl_easy_setopt(e, CURLOPT_REDIR_PROTOCOLS, mask);
  (void)schemes;
#endif
  // Certificates and host names are always checked.
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  // A configured bundle is added through onSslContext, which receives Impl as its data.
  r.caFile = config::Settings().caFile;
  if (!r.caFile.empty()) {
#if LIBCURL_VERSION_NUM >= 0x075700
    // A cached store would be put in place of the one the extra bundle went into.
    curl_easy_setopt(e, CURLOPT_CA_CACHE_TIMEOUT, 0L);
#endif
    curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &Reply::Impl::onSslContext);
    curl_easy_setopt(e, CURLOPT_SSL_CTX_DATA, &r);
  }
  // The override, if any, applies here; the limit covers the whole exchange, in milliseconds.
  const TimeLimit effective = EffectiveTimeLimit(limit);
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, long(effective.count()));
  curl_easy_setopt(e, CURLOPT_BUFFERSIZE, 64L * 1024);
  curl_easy_setopt(e, CURLOPT_HEADERFUNCTION, &Reply::Impl::onHeader);
  curl_easy_setopt(e, CURLOPT_HEADERDATA, &r);
  curl_easy_setopt(e, CURLOPT_WRITEFUNCTION, &Reply::Impl::onBody);
  curl_easy_setopt(e, CURLOPT_WRITEDATA, &r);
  for (const auto& [name, value] : request.headers) {
    std::string line = name + ": " + value;
    curl_slist* next = curl_slist_append(r.headerList, line.c_str());
    // The temporary line holds credentials, so it is wiped once curl_slist_append has copied it.
    OPENSSL_cleanse(line.data(), line.size());
    if (!next) {
      reply.Close();
      return std::string("unable to build the request headers");
    }
    r.headerList = next;
  }
  // Only the headers the request names: no "Accept: */*" of libcurl's own,
  // and no "Expect: 100-continue" round trip for request bodies.
  bool hasAccept = false;
  for (const auto& h : request.headers)
    if (equalFold(h.first, "Accept")) hasAccept = true;
  // A header with nothing after the colon tells libcurl to leave out its own header of that name.
  if (!hasAccept) r.headerList = curl_slist_append(r.headerList, "Accept:");
  if (request.method == "POST") r.headerList = curl_slist_append(r.headerList, "Expect:");
  curl_easy_setopt(e, CURLOPT_HTTPHEADER, r.headerList);
  if (request.method == "POST") {
    curl_easy_setopt(e, CURLOPT_POST, 1L);
    curl_easy_setopt(e, CURLOPT_POSTFIELDS, r.requestBody.data());
    curl_easy_setopt(e, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(r.requestBody.size()));
  } else if (request.method == "GET") {
    curl_easy_setopt(e, CURLOPT_HTTPGET, 1L);
  } else {
    curl_easy_setopt(e, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }
  if (CURLMcode mc = curl_multi_add_handle(r.multi, e); mc != CURLM_OK) {
    std::string cause = curl_multi_strerror(mc);
    reply.Close();
    return cause;
  }
  // When this returns, the reply's status and headers are set while the body stays paused inside
  // libcurl.
  r.drive(true);
  // A transfer that ended cleanly while its last header block was set aside, such as a redirect
  // with a Location, still gives that block to the caller.
  if (!r.finalHeaders && r.done && r.result == CURLE_OK && r.blockCode != 0) r.takeBlockAsFinal();
  // Without a final reply the exchange is an error, with libcurl's cause when there is one and
  // otherwise "no reply", and the reply is closed.
  if (!r.finalHeaders) {
    std::string cause = r.result != CURLE_OK || !r.driveError.empty() ? r.describe()
                                                                      : Format("%v \"%v\": no reply", r.method, r.url);
    reply.Close();
    return cause;
  }
  return std::nullopt;
}

}  // namespace utils
