/*
 * Dispatches a routed request to its handler. Unknown routes get 404 and wrong methods 405 first;
 * the token and file endpoints then run their own checks, and all others need a valid bearer
 * access token before dispatch.
 */
#include "endpoints.h"

#include "auth.h"

namespace service {

Reply HandleRoute(const Route& route, const httplib::Request& req, const Catalog& catalog, const Context& context) {
  // An empty endpoint means the router matched no resource.
  if (route.endpoint.empty()) return ErrorReply(404, "resource not found: " + req.path);
  if (!route.methodAllowed) return ErrorReply(405, "method " + req.method + " not allowed on " + req.path);

  if (route.endpoint == "token") return HandleToken(req, catalog, context);
  if (route.endpoint == "distribution") return HandleDistribution(route, req, catalog, context);
  if (route.endpoint == "update-archive") return HandleUpdateArchive(route, req, catalog, context);
  if (route.endpoint == "tool-package") return HandleToolPackage(route, catalog);
  if (route.endpoint == "license") return HandleLicense(catalog);

  // Every endpoint below is reached only with an account from a valid access token; a failed
  // lookup stops here with 401.
  const Account* account = BearerAccount(req, catalog, context);
  if (!account) return ErrorReply(401, "invalid or missing access token");
  if (route.endpoint == "default-channel") return HandleDefaultChannel(catalog);
  if (route.endpoint == "account") return HandleAccount(route, *account, catalog);
  if (route.endpoint == "tool-version") return HandleToolVersion(route, catalog, context);
  if (route.endpoint == "product") return HandleProduct(route, *account, catalog, context);
  if (route.endpoint == "check-updates") return HandleCheckUpdates(route, *account, catalog);
  if (route.endpoint == "list") return HandleList(route, *account, catalog, context);
  if (route.endpoint == "report") return HandleReport(req, *account, catalog);
  // Reached by a non-empty endpoint name that no branch above handles.
  return ErrorReply(404, "resource not found: " + req.path);
}

}  // namespace service
