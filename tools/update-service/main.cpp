// update-service: the stand-in Orvex Update service for the end-to-end tests.
//   update-service --cert C --key K --catalog DIR [--port N] [--log FILE]
#include "server.h"

#include <cstdlib>
#include <iostream>
#include <string>

namespace {

// Setup errors in RunServer also exit with 2, so callers see one status for a bad invocation.
int usage(const std::string& problem) {
  std::cerr << "update-service: " << problem << "\n"
            << "usage: update-service --cert CERT.pem --key KEY.pem --catalog DIR [--port N] [--log FILE]\n";
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  service::Options options;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Every option takes a value, so an option as the last argument is a usage error.
    if (i + 1 >= argc) return usage("missing value after " + arg);
    std::string value = argv[++i];
    if (arg == "--cert") {
      options.cert = value;
    } else if (arg == "--key") {
      options.key = value;
    } else if (arg == "--catalog") {
      options.catalog = value;
    } else if (arg == "--log") {
      options.log = value;
    } else if (arg == "--port") {
      char* end = nullptr;
      // The end check rejects trailing text such as 80x as well as an empty value; port 0 is
      // accepted and RunServer then binds any free port.
      long port = std::strtol(value.c_str(), &end, 10);
      if (value.empty() || *end != '\0' || port < 0 || port > 65535) return usage("bad port " + value);
      options.port = static_cast<int>(port);
    } else {
      return usage("unknown option " + arg);
    }
  }
  // Port and log may be omitted; these three have no default.
  if (options.cert.empty() || options.key.empty() || options.catalog.empty()) {
    return usage("--cert, --key and --catalog are required");
  }
  return service::RunServer(options);
}
