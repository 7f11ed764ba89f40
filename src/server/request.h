#pragma once
// The service calls that carry the stored access token: GET and POST of the
// update service's JSON interface. Both go through the request layer of
// utils (sending, status table, reply readers), which behaves the same for
// every package; its readers are available here under the same names.
#include <string>

#include "config/config.h"
#include "utils/request.h"

namespace server {

using utils::ProcessResponseFromServer;
using utils::ProcessServerResponse;
using utils::SendRequest;

// GET with "Authorization: Bearer <accesstoken>" and "Accept: application/json",
// 300 s overall, the status table applied.
utils::Reply InvokeGETRequest(const std::string& url, const utils::UpdateRepository& updateRepo);

// POST of a JSON body with "Authorization: Bearer <accesstoken>" and
// "Content-Type: application/json", 300 s overall, the status table applied.
utils::Reply InvokePOSTRequest(const std::string& url, const std::string& body,
                               const utils::UpdateRepository& updateRepo);

// Sends a built request and applies the status table (as utils::invokeRequest).
utils::Reply invokeRequest(const utils::Request& request, utils::TimeLimit timeout);

}  // namespace server
