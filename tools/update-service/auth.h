// The token endpoint and the checks of the credentials that requests carry.
#pragma once

#include "catalog.h"
#include "context.h"
#include "reply.h"

#include <httplib.h>

#include <string>

namespace service {

// POST of the token endpoint: HTTP Basic client check, then the password or refresh grant.
Reply HandleToken(const httplib::Request& req, const Catalog& catalog, const Context& context);

// The account whose access token the request carries as "Bearer ...", or nullptr.
const Account* BearerAccount(const httplib::Request& req, const Catalog& catalog, const Context& context);

// The token of the update list reply: its payload carries the account's email and oxid.
std::string UserJWT(const Account& account, const std::string& key);

// The credential of one download: good for the file at resourcePath (a decoded request path) only.
std::string DownloadJWT(const Account& account, const std::string& resourcePath, const std::string& key);
bool DownloadAllowed(const httplib::Request& req, const std::string& resourcePath, const std::string& key);

}  // namespace service
