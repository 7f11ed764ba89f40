#include "server.h"

#include "catalog.h"
#include "context.h"
#include "endpoints.h"
#include "faults.h"
#include "request_log.h"
#include "routes.h"
#include "send.h"
#include "util.h"

#include <httplib.h>

#include <csignal>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <thread>

namespace service {

namespace {

constexpr const char* kHost = "127.0.0.1";
// Stalled bodies hold their worker until they give up, so keep plenty.
constexpr size_t kWorkers = 64;

// The endpoint's own reply from a freshly read catalog; a broken catalog or a failing
// endpoint answers 500 with the cause, which also goes to standard error.
Reply endpointReply(const Route& route, const httplib::Request& req, const std::string& catalogDir,
                    const Context& context) {
  try {
    Catalog catalog = LoadCatalog(catalogDir);
    return HandleRoute(route, req, catalog, context);
  } catch (const std::exception& e) {
    std::cerr << "update-service: " << req.method << " " << req.path << ": " << e.what() << std::endl;
    return ErrorReply(500, e.what());
  }
}

}  // namespace

int RunServer(const Options& options) {
  try {
    LoadCatalog(options.catalog);
  } catch (const CatalogError& e) {
    std::cerr << "update-service: catalog " << options.catalog << ": " << e.what() << std::endl;
    return 2;
  }
  std::optional<RequestLog> log;
  try {
    log.emplace(options.log);
  } catch (const std::runtime_error& e) {
    std::cerr << "update-service: " << e.what() << std::endl;
    return 2;
  }

  // SIGTERM and SIGINT are taken by one waiting thread; the server's workers never see them.
  // A client that hangs up makes writes fail instead of raising SIGPIPE.
  std::signal(SIGPIPE, SIG_IGN);
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGTERM);
  sigaddset(&stopSignals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  httplib::SSLServer server(options.cert.c_str(), options.key.c_str());
  if (!server.is_valid()) {
    std::cerr << "update-service: cannot use the certificate " << options.cert << " and key " << options.key
              << std::endl;
    return 2;
  }
  server.new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  // Headers and body go out in separate writes; without this each small reply
  // waits for the client's delayed acknowledgement (tens of milliseconds).
  server.set_tcp_nodelay(true);

  Context context;
  context.fallbackKey = RandomHex(32);
  FaultTable faults(std::filesystem::path(options.catalog) / "faults.yaml");
  const std::string catalogDir = options.catalog;

  auto dispatch = [&](const httplib::Request& req, httplib::Response& res) {
    Route route = MatchRoute(req.method, req.path);
    Reply reply;
    std::string faultName;
    double delay = 0;
    try {
      std::optional<Fault> fault = faults.Take(route.endpoint, req.method, req.path);
      reply = endpointReply(route, req, catalogDir, context);
      if (fault) {
        reply = ApplyFault(*fault, std::move(reply));
        faultName = fault->name;
        delay = fault->delay;
      }
    } catch (const FaultError& e) {
      std::cerr << "update-service: " << e.what() << std::endl;
      reply = ErrorReply(500, e.what());
    }
    log->Write(req, route.endpoint, reply.status, faultName);
    if (delay > 0) SleepUnlessStopping(delay);
    // Replies go out exactly as prepared, never compressed, so that sizes and broken-off
    // bodies are what the catalog and the faults say.
    const_cast<httplib::Request&>(req).headers.erase("Accept-Encoding");
    SendReply(reply, res);
  };
  const char* any = ".*";
  server.Get(any, dispatch);
  server.Post(any, dispatch);
  server.Put(any, dispatch);
  server.Delete(any, dispatch);
  server.Patch(any, dispatch);
  server.Options(any, dispatch);

  int port = options.port;
  if (port == 0) {
    port = server.bind_to_any_port(kHost);
  } else if (!server.bind_to_port(kHost, port)) {
    port = -1;
  }
  if (port <= 0) {
    std::cerr << "update-service: cannot listen on " << kHost << ":" << options.port << std::endl;
    return 2;
  }
  context.origin = "https://" + std::string(kHost) + ":" + std::to_string(port);

  std::thread waiter([&server, stopSignals] {
    int signal = 0;
    sigwait(&stopSignals, &signal);
    RequestStop();
    server.stop();
  });
  waiter.detach();

  std::cout << "port " << port << std::endl;
  bool ok = server.listen_after_bind();
  if (!ok && !Stopping()) {
    std::cerr << "update-service: the server stopped unexpectedly" << std::endl;
    return 1;
  }
  return 0;
}

}  // namespace service
