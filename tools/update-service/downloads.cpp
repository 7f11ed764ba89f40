// The served files: distributions and update archives (each behind its own download
// credential), the tool package and the licence text (open to anyone).
#include "endpoints.h"

#include "auth.h"
#include "util.h"

#include <system_error>

namespace service {

namespace {

namespace fs = std::filesystem;

Reply fileReply(const fs::path& file, const std::string& contentType) {
  std::error_code ec;
  // The error_code overload reports a missing, unreadable or non-regular path, a directory say, as
  // false instead of throwing, so each case becomes a 404.
  if (!fs::is_regular_file(file, ec)) return ErrorReply(404, "file not available: " + file.filename().string());
  Reply r;
  r.contentType = contentType;
  r.file = file;
  return r;
}

}  // namespace

// Only the distribution's file name is used, so the path matches what the handler below parses:
// name, version, file. The same string is compared with a download token's "res" claim, so issuing
// and checking must both build it here.
std::string DistributionResource(const Product& product) {
  return std::string(kDistributionPath) + product.name + "/" + product.version + "/" +
         product.distribution.filename().string();
}

std::string UpdateResource(const Product& product, const Update& update) {
  return std::string(kUpdateArchivePath) + product.name + "/" + product.version + "/" + update.channel + "/" +
         update.archive.filename().string();
}

std::string ToolPackageResource(const Settings& settings) {
  return std::string(kToolPackagePath) + settings.toolPackage.filename().string();
}

// Segment 0 is the text before the leading "/" and is skipped; every other segment, empty ones
// included, goes through EncodeSegment. E.g. "/a/b c" gives origin + "/a/" + the encoded "b c".
std::string UrlOf(const Context& context, const std::string& resource) {
  std::string url = context.origin;
  auto segments = SplitKeepEmpty(resource, '/');
  for (size_t i = 1; i < segments.size(); ++i) url += "/" + EncodeSegment(segments[i]);
  return url;
}

// <name>/<version>/<file>
Reply HandleDistribution(const Route& route, const httplib::Request& req, const Catalog& catalog,
                         const Context& context) {
  // Products are tried in file order; the first one matching name, version and file name decides,
  // even when it then refuses with 401.
  if (route.args.size() == 3) {
    for (const auto& p : catalog.products) {
      if (p.name != route.args[0] || p.version != route.args[1] || p.distribution.empty() ||
          p.distribution.filename() != route.args[2]) {
        continue;
      }
      // With downloadAuth false the file is served without any credential.
      if (p.downloadAuth && !DownloadAllowed(req, DistributionResource(p), SigningKey(catalog, context))) {
        return ErrorReply(401, "the download is not authorised");
      }
      return fileReply(p.distribution, "application/zip");
    }
  }
  return ErrorReply(404, "distribution not available: " + req.path);
}

// <name>/<version>/<channel>/<file>
Reply HandleUpdateArchive(const Route& route, const httplib::Request& req, const Catalog& catalog,
                          const Context& context) {
  if (route.args.size() == 4) {
    for (const auto& p : catalog.products) {
      if (p.name != route.args[0] || p.version != route.args[1]) continue;
      for (const auto& u : p.updates) {
        // Within the product, the first update whose channel and archive file name match decides.
        if (u.channel != route.args[2] || u.archive.empty() || u.archive.filename() != route.args[3]) continue;
        if (u.downloadAuth && !DownloadAllowed(req, UpdateResource(p, u), SigningKey(catalog, context))) {
          return ErrorReply(401, "the download is not authorised");
        }
        return fileReply(u.archive, "application/zip");
      }
    }
  }
  return ErrorReply(404, "update not available: " + req.path);
}

// <file>
Reply HandleToolPackage(const Route& route, const Catalog& catalog) {
  const fs::path& package = catalog.settings.toolPackage;
  // The tool package needs no credential; only its file name must match the request.
  if (route.args.size() != 1 || package.empty() || package.filename() != route.args[0]) {
    return ErrorReply(404, "tool package not available");
  }
  return fileReply(package, "application/zip");
}

Reply HandleLicense(const Catalog& catalog) {
  // An empty licence path means none is configured and is answered with 404 before any file check.
  if (catalog.settings.license.empty()) return ErrorReply(404, "licence text not available");
  return fileReply(catalog.settings.license, "text/plain; charset=utf-8");
}

}  // namespace service
