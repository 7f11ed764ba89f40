// The HTTPS server of the stand-in service: loopback only, every request through one dispatcher.
#pragma once

#include <string>

namespace service {

struct Options {
  std::string cert;
  std::string key;
  std::string catalog;
  std::string log;
  int port = 0;  // 0: any free port
};

// Serves until SIGTERM or SIGINT and gives the process exit status. Once listening it prints
// the one line "port <n>" on standard output.
int RunServer(const Options& options);

}  // namespace service
