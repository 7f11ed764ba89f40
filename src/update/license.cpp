/*
 * Refreshes the product's licence file. The reply is read in full before the file is opened, so a
 * failed fetch leaves the old file as it was; writeLicense then replaces the file.
 */
#include "update/license.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "config/settings.h"
#include "utils/fileops.h"
#include "utils/messages.h"
#include "utils/paths.h"
#include "utils/request.h"

namespace update {

namespace {

constexpr const char* licenseFileName = "LICENSE.txt";

utils::Error writeLicense(const std::string& path, const std::string& text) {
  const int flags = O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC;
  int fd = ::open(path.c_str(), flags, 0644);
  // With O_NOFOLLOW, ELOOP means the path is a symbolic link; the link itself is removed and a
  // regular file is created in its place.
  if (fd < 0 && errno == ELOOP) {
    if (::unlink(path.c_str()) != 0) return utils::OsError("unlink", path, errno);
    fd = ::open(path.c_str(), flags, 0644);
  }
  if (fd < 0) return utils::OsError("open", path, errno);
  const char* p = text.data();
  size_t left = text.size();
  // write may take fewer bytes than asked or be interrupted, so the loop runs until every byte is
  // written; empty text leaves an empty file.
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return utils::OsError("write", path, err);
    }
    p += n;
    left -= size_t(n);
  }
  if (::close(fd) != 0) return utils::OsError("close", path, errno);
  return std::nullopt;
}

}  // namespace

void updateLicenseToEULA(const std::string& productHome) {
  const std::string url = config::Settings().licenseURL;
  utils::Reply reply = utils::InvokeDownloadRequest(url, "", utils::LicenseFetchTimeLimit);
  std::string text;
  if (auto err = reply.ReadAll(text))
    utils::HandleErrorAndExit(
        utils::Format("unable to read the content of %s from the endpoint %s", licenseFileName, url), err);
  if (auto err = writeLicense(utils::JoinPath(productHome, licenseFileName), text))
    utils::HandleErrorAndExit(utils::Format("unable to update %s of the product", licenseFileName), err);
}

}  // namespace update
