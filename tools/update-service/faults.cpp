/*
 * Reads the fault list from its YAML file on every request, checks each entry against a fixed key
 * set and value rules, and hands out the first matching entry that still has uses.
 * FaultTable::Take rereads and reparses the whole file under its mutex, so edits apply from the
 * next request. Per-entry use counts live in used_ and reset when the modification time, the
 * content or the number of entries changes. ApplyFault then reshapes the endpoint's normal reply:
 * a redirect replaces it, status and body rewrite it, text or not-json replace the body, and at
 * most one body-cut mode is attached for the sender.
 */
#include "faults.h"

#include "routes.h"
#include "util.h"

#include <yaml-cpp/yaml.h>

#include <algorithm>
#include <set>
#include <system_error>

namespace service {

namespace {

namespace fs = std::filesystem;

// Every key a fault entry may carry; parseFault rejects any other, so a misspelled key fails
// loudly instead of being ignored.
const std::set<std::string> kKeys = {
    "endpoint", "path",     "method",         "count",        "delay",     "status",
    "body",     "message",  "text",           "content-type", "not-json",  "redirect",
    "redirect-status",      "stall-after",    "stall-for",    "truncate-after", "content-length",
};

// Converts node[key] to T and turns a yaml-cpp conversion failure into a FaultError naming the
// fault and key, e.g. status: abc in the second entry gives "faults.yaml: fault 2: 'status' has a
// wrong value".
template <typename T>
T value(const YAML::Node& node, const char* key, const std::string& where) {
  try {
    return node[key].as<T>();
  } catch (const YAML::Exception&) {
    throw FaultError("faults.yaml: " + where + ": '" + key + "' has a wrong value");
  }
}

Fault parseFault(const YAML::Node& node, size_t index) {
  // Entries are numbered from 1 in messages, so list index 0 is "fault 1"; the same text becomes
  // the fault's name in the request log.
  std::string where = "fault " + std::to_string(index + 1);
  if (!node.IsMap()) throw FaultError("faults.yaml: " + where + ": expected a mapping");
  for (const auto& entry : node) {
    std::string key = entry.first.as<std::string>();
    if (!kKeys.count(key)) throw FaultError("faults.yaml: " + where + ": unknown key '" + key + "'");
  }
  // A key written with no value counts as absent, so the Fault default stays.
  auto has = [&node](const char* key) { return node[key].IsDefined() && !node[key].IsNull(); };

  Fault f;
  f.name = where;
  if (has("endpoint")) {
    f.endpoint = value<std::string>(node, "endpoint", where);
    // The endpoint must be one of the route table's names, since a fault for any other name could
    // never match.
    const auto& names = EndpointNames();
    if (std::find(names.begin(), names.end(), f.endpoint) == names.end()) {
      throw FaultError("faults.yaml: " + where + ": unknown endpoint '" + f.endpoint + "'");
    }
  }
  if (has("path")) f.path = value<std::string>(node, "path", where);
  if (has("method")) f.method = value<std::string>(node, "method", where);
  if (has("count")) f.count = value<int64_t>(node, "count", where);
  if (has("delay")) f.delay = value<double>(node, "delay", where);
  if (has("status")) f.status = value<int>(node, "status", where);
  if (has("body")) {
    f.body = value<std::string>(node, "body", where);
    if (f.body != "error" && f.body != "none" && f.body != "empty" && f.body != "normal") {
      throw FaultError("faults.yaml: " + where + ": 'body' must be error, none, empty or normal");
    }
  }
  if (has("message")) f.message = value<std::string>(node, "message", where);
  // Unlike the other keys, text with no value is kept as an empty string, so a bare text: replaces
  // the body with nothing rather than being ignored.
  if (node["text"].IsDefined()) f.text = node["text"].IsNull() ? "" : value<std::string>(node, "text", where);
  if (has("content-type")) f.contentType = value<std::string>(node, "content-type", where);
  if (has("not-json")) f.notJson = value<bool>(node, "not-json", where);
  if (has("redirect")) f.redirect = value<std::string>(node, "redirect", where);
  if (has("redirect-status")) f.redirectStatus = value<int>(node, "redirect-status", where);
  if (has("stall-after")) f.stallAfter = value<int64_t>(node, "stall-after", where);
  if (has("stall-for")) f.stallFor = value<double>(node, "stall-for", where);
  if (has("truncate-after")) f.truncateAfter = value<int64_t>(node, "truncate-after", where);
  if (has("content-length")) f.contentLength = value<std::string>(node, "content-length", where);
  // The optionals are tested for presence, so stall-after: 0 counts too; all three map to one
  // BodyMode in ApplyFault, so a second one is rejected rather than silently dropped.
  int bodyCuts = (f.stallAfter ? 1 : 0) + (f.truncateAfter ? 1 : 0) + (f.contentLength ? 1 : 0);
  if (bodyCuts > 1) {
    throw FaultError("faults.yaml: " + where + ": only one of stall-after, truncate-after, content-length");
  }
  return f;
}

// Empty fields are wildcards. Path is a prefix test, so path /api/updates matches
// /api/updates/3.1.0/list/x, while endpoint and method must be equal.
bool matches(const Fault& f, const std::string& endpoint, const std::string& method, const std::string& path) {
  if (!f.endpoint.empty() && f.endpoint != endpoint) return false;
  if (!f.path.empty() && path.compare(0, f.path.size(), f.path) != 0) return false;
  if (!f.method.empty() && f.method != method) return false;
  return true;
}

}  // namespace

std::optional<Fault> FaultTable::Take(const std::string& endpoint, const std::string& method,
                                      const std::string& path) {
  // Holding the lock across rereading and counting means two concurrent requests cannot both take
  // the last use of a fault.
  std::lock_guard<std::mutex> lock(mutex_);
  std::error_code ec;
  // No file means no faults. Forgetting the signature and counts makes a re-created file start
  // with fresh counts even if its text is unchanged.
  if (!fs::exists(file_, ec)) {
    signature_.clear();
    used_.clear();
    return std::nullopt;
  }
  std::string content;
  try {
    content = ReadWholeFile(file_);
  } catch (const std::runtime_error& e) {
    throw FaultError(std::string("faults.yaml: ") + e.what());
  }
  auto mtime = fs::last_write_time(file_, ec);
  // Joining the modification time with the full content means rewriting the file, even with the
  // same text, resets the counts; when the time cannot be read, 0 is used.
  std::string signature = std::to_string(ec ? 0 : mtime.time_since_epoch().count()) + "\n" + content;

  YAML::Node root;
  try {
    root = YAML::Load(content);
  } catch (const YAML::Exception& e) {
    throw FaultError(std::string("faults.yaml: ") + e.what());
  }
  // The list may be the top-level sequence or sit under a faults key; an empty file or a mapping
  // without that key gives no faults.
  YAML::Node list = root.IsMap() ? root["faults"] : root;
  if (!list.IsDefined() || list.IsNull()) return std::nullopt;
  if (!list.IsSequence()) throw FaultError("faults.yaml: expected a list of faults");

  std::vector<Fault> faults;
  // Every entry is parsed before any is used, so one bad entry makes every request fail with
  // FaultError, not only those it would match.
  for (size_t i = 0; i < list.size(); ++i) faults.push_back(parseFault(list[i], i));
  // The size check also keeps used_ indexable when the entry count changes.
  if (signature != signature_ || used_.size() != faults.size()) {
    signature_ = signature;
    used_.assign(faults.size(), 0);
  }
  for (size_t i = 0; i < faults.size(); ++i) {
    if (!matches(faults[i], endpoint, method, path)) continue;
    // A negative count is unlimited; count 2 fires on two matching requests and later ones fall
    // through to the entries below.
    if (faults[i].count >= 0 && used_[i] >= faults[i].count) continue;
    ++used_[i];
    return faults[i];
  }
  return std::nullopt;
}

// A redirect wins over every other key: the reply is replaced by an empty one with the redirect
// status (302 unless given) and a Location header, and no body cut applies.
Reply ApplyFault(const Fault& fault, Reply normal) {
  if (fault.redirect) {
    Reply r;
    r.status = fault.redirectStatus;
    r.contentType.clear();
    r.headers.emplace_back("Location", *fault.redirect);
    return r;
  }

  Reply r = std::move(normal);
  // With a status, body decides what remains: normal keeps the endpoint's reply under the new
  // status, error swaps in the service error body, none and empty give an empty reply, and none
  // also drops the content type.
  if (fault.status) {
    if (fault.body == "normal") {
      r.status = *fault.status;
    } else if (fault.body == "error") {
      r = ErrorReply(*fault.status, fault.message.empty() ? "injected fault" : fault.message);
    } else {
      r = Reply{};
      r.status = *fault.status;
      if (fault.body == "none") r.contentType.clear();
    }
  }
  // Text and not-json drop the endpoint's headers and file; the status is the fault's or 200, and
  // text wins when both are set.
  if (fault.text || fault.notJson) {
    r.file.clear();
    r.headers.clear();
    r.status = fault.status.value_or(200);
    if (fault.text) {
      r.body = *fault.text;
      r.contentType = "text/plain";
    } else {
      r.body = "<html><body><h1>502 Bad Gateway</h1></body></html>\n";
      r.contentType = "text/html";
    }
  }
  if (!fault.contentType.empty()) r.contentType = fault.contentType;

  // parseFault allows only one of these; stall-for, 600 seconds unless given, bounds the stall.
  if (fault.stallAfter) {
    r.mode = BodyMode::Stall;
    r.cutAfter = *fault.stallAfter;
    r.stallSeconds = fault.stallFor;
  } else if (fault.truncateAfter) {
    r.mode = BodyMode::Truncate;
    r.cutAfter = *fault.truncateAfter;
  } else if (fault.contentLength) {
    r.mode = BodyMode::LengthOverride;
    r.lengthHeader = *fault.contentLength;
  }
  return r;
}

}  // namespace service
