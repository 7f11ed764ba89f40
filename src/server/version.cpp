/*
 * Asks the service whether the running tool version may go on, and downloads a new tool package to
 * a file when it may not. CheckWithQEXAdminForUpdates decodes the version reply into
 * InPlaceVersionInfo. DownloadInPlaceClient writes the package through a descriptor that it opens
 * itself and closes when it returns.
 */
#include "server/version.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "server/request.h"
#include "utils/fileops.h"
#include "utils/messages.h"

namespace server {

void DecodeJson(const nlohmann::json& j, InPlaceVersionInfo& v) {
  utils::JsonField(j, "compatible", v.Compatible);
  utils::JsonField(j, "download-link", v.DownloadLink);
}

std::string CheckWithQEXAdminForUpdates(const std::string& inPlaceVersion, const utils::UpdateRepository& enabledRepo) {
  utils::Reply reply = InvokeGETRequest(enabledRepo.URL + "/qexadmin/3.0.0/version/in-place/" + inPlaceVersion, enabledRepo);
  // On 404, either the decoding failure or the service's own message is logged, and then the run
  // ends.
  if (reply.StatusCode() == 404) {
    utils::ErrorResponse errorBody;
    if (utils::Error err = ProcessServerResponse(reply, errorBody))
      utils::Logln(*err);
    else
      utils::Logln(errorBody.Error.Message);
    utils::HandleUnableToConnectErrorAndExit();
  }
  InPlaceVersionInfo info;
  ProcessResponseFromServer(reply, info);
  // An empty result means compatible, so a caller cannot tell it apart from an incompatible reply
  // whose link is empty.
  return info.Compatible ? "" : info.DownloadLink;
}

void DownloadInPlaceClient(const std::string& filePath, const std::string& url) {
  // O_TRUNC replaces an earlier package at the path, and O_NOFOLLOW refuses a symbolic link there,
  // so the download never writes through one.
  int fd = open(filePath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
  if (fd < 0) utils::HandleErrorAndExit(utils::Format("unable to create file '%v'", filePath), std::strerror(errno));
  // Closer closes the descriptor whenever the function returns normally.
  struct Closer {
    int fd;
    ~Closer() { close(fd); }
  } closer{fd};

  utils::Request request;
  request.url = url;
  request.httpsOnly = true;  // the tool's own code: never over plain http, not even after a redirect
  utils::Reply reply;
  // NoTimeLimit lets a slow package download run to its end instead of being cut off the way
  // service calls are.
  if (utils::Error err = utils::TrySendRequest(request, utils::NoTimeLimit, reply))
    utils::HandleErrorAndExit("unable to download latest in-place client", err);
  if (reply.StatusCode() != 200)
    utils::HandleErrorAndExit("unable to download latest in-place client", "unexpected status " + reply.Status());
  if (utils::Error err = reply.WriteBodyTo(fd, {}, filePath))
    utils::HandleErrorAndExit(utils::Format("unable to create file '%v'", filePath), err);
}

}  // namespace server
