/*
 * Builds the authenticated GET and POST requests of the service's JSON interface from a repository
 * record and sends them through the utils request layer under the service time limit.
 */
#include "server/request.h"

namespace server {

utils::Reply invokeRequest(const utils::Request& request, utils::TimeLimit timeout) {
  return utils::invokeRequest(request, timeout);
}

utils::Reply InvokeGETRequest(const std::string& url, const utils::UpdateRepository& updateRepo) {
  utils::Request request;
  request.method = "GET";
  request.url = url;
  // The header uses the record's AccessToken as given, so the record passed in must already hold
  // the current token.
  request.headers = {{"Authorization", "Bearer " + updateRepo.AccessToken}, {"Accept", "application/json"}};
  return server::invokeRequest(request, utils::ServiceRequestTimeLimit);
}

utils::Reply InvokePOSTRequest(const std::string& url, const std::string& body,
                               const utils::UpdateRepository& updateRepo) {
  utils::Request request;
  request.method = "POST";
  request.url = url;
  request.body = body;
  request.headers = {{"Authorization", "Bearer " + updateRepo.AccessToken}, {"Content-Type", "application/json"}};
  return server::invokeRequest(request, utils::ServiceRequestTimeLimit);
}

}  // namespace server
