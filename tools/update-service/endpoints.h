// The endpoints of the stand-in service: each turns a request into the reply the tool relies on.
#pragma once

#include "catalog.h"
#include "context.h"
#include "reply.h"
#include "routes.h"

#include <httplib.h>

#include <string>

namespace service {

// Checks the method and, for the JSON service, the bearer access token, then hands over to
// the endpoint named by the route.
Reply HandleRoute(const Route& route, const httplib::Request& req, const Catalog& catalog, const Context& context);

// JSON service endpoints (the account is the holder of the request's access token).
Reply HandleDefaultChannel(const Catalog& catalog);
Reply HandleAccount(const Route& route, const Account& account, const Catalog& catalog);
Reply HandleToolVersion(const Route& route, const Catalog& catalog, const Context& context);
Reply HandleProduct(const Route& route, const Account& account, const Catalog& catalog, const Context& context);
Reply HandleCheckUpdates(const Route& route, const Account& account, const Catalog& catalog);
Reply HandleList(const Route& route, const Account& account, const Catalog& catalog, const Context& context);
Reply HandleReport(const httplib::Request& req, const Account& account, const Catalog& catalog);

// Served files.
Reply HandleDistribution(const Route& route, const httplib::Request& req, const Catalog& catalog,
                         const Context& context);
Reply HandleUpdateArchive(const Route& route, const httplib::Request& req, const Catalog& catalog,
                          const Context& context);
Reply HandleToolPackage(const Route& route, const Catalog& catalog);
Reply HandleLicense(const Catalog& catalog);

// Decoded request paths of the served files, and the absolute URLs that name them.
std::string DistributionResource(const Product& product);
std::string UpdateResource(const Product& product, const Update& update);
std::string ToolPackageResource(const Settings& settings);
std::string UrlOf(const Context& context, const std::string& resource);

}  // namespace service
