// Faults injected for tests: faults.yaml in the catalog, read again on every request, makes
// chosen endpoints fail in chosen ways (README.md lists the keys).
#pragma once

#include "reply.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace service {

struct FaultError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Fault {
  std::string name;      // "fault N" (its place in the file), for the request log
  std::string endpoint;  // endpoint name; empty: any
  std::string path;      // request path prefix; empty: any
  std::string method;    // empty: any
  int64_t count = -1;    // uses left at the start; -1: unlimited
  double delay = 0;
  std::optional<int> status;
  std::string body = "error";  // with status: error, none, empty or normal
  std::string message;
  std::optional<std::string> text;
  std::string contentType;
  bool notJson = false;
  std::optional<std::string> redirect;
  int redirectStatus = 302;
  std::optional<int64_t> stallAfter;
  double stallFor = 600;  // a stalled body gives up after this long (the suites' own limit)
  std::optional<int64_t> truncateAfter;
  std::optional<std::string> contentLength;
};

class FaultTable {
 public:
  explicit FaultTable(std::filesystem::path file) : file_(std::move(file)) {}

  // The first fault matching the request that has uses left, counted as used. Uses are
  // counted per version of the file: rewriting it starts every count afresh. Throws
  // FaultError when the file cannot be read or holds an unknown key or value.
  std::optional<Fault> Take(const std::string& endpoint, const std::string& method, const std::string& path);

 private:
  std::mutex mutex_;
  std::filesystem::path file_;
  std::string signature_;
  std::vector<int64_t> used_;
};

// The reply as the fault shapes it from the endpoint's own reply; the delay is the caller's.
Reply ApplyFault(const Fault& fault, Reply normal);

}  // namespace service
