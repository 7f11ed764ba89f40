/*
 * Fetches product details from the enabled repository's product service, downloads the pristine
 * distribution, checks its MD5 and records the product in the configuration. Details live in the
 * shared productInformation, which getProductDetails fills and downloadVanillaProduct reads, so a
 * download must follow a details request in the same run. A matching checksum is remembered in
 * verifiedDistribution for DistributionVerifiedThisRun. Paths for a new pattern come from a copy
 * of the configuration carrying that pattern, leaving the caller's configuration untouched.
 */
#include "product/registration.h"

#include <cstdio>

#include "config/layout.h"
#include "file/disk.h"
#include "file/file.h"
#include "server/request.h"
#include "utils/copy.h"
#include "utils/fileops.h"
#include "utils/messages.h"
#include "utils/productdownload.h"
#include "utils/urlpath.h"

namespace product {

utils::ProductInfo productInformation;

namespace {

// The distribution this run downloaded and found whole, with its digest.
struct VerifiedDistribution {
  std::string path;
  std::string md5;
};
VerifiedDistribution verifiedDistribution;

// The configuration as it will be once the product of pattern is recorded:
// every path of the product's subtree is formed from it.
config::InPlaceConfig withPattern(const config::InPlaceConfig& c, const std::string& pattern) {
  config::InPlaceConfig copy = c;
  copy.Product.Pattern = pattern;
  return copy;
}

}  // namespace

void PrintConnectingInfo() {
  // stdout is flushed first so the notice on stderr appears after anything already printed.
  std::fflush(stdout);
  std::fputs("Connecting to Orvex Update Server...\n", stderr);
  std::fflush(stderr);
}

std::string getProductAPIURL() { return config::inPlaceConfig.GetEnabledRepo().second.URL + "/products/3.0.0"; }

utils::ProductInfo getProductDetails(const std::string& name, const std::string& version) {
  utils::Logf("Getting the details of the product %v...\n", name + "-" + version);
  std::vector<std::string> segments{name};
  // An empty version leaves only the name as a segment, asking for the product without a version.
  if (!version.empty()) segments.push_back(version);
  utils::Reply reply = server::InvokeGETRequest(utils::JoinURLPath(getProductAPIURL() + "/list", segments),
                                                config::inPlaceConfig.GetEnabledRepo().second);
  // A 404 ends the run with the service's own message, or with the unable-to-connect error when
  // that message cannot be parsed.
  if (reply.StatusCode() == 404) {
    utils::ErrorResponse errResp;
    if (utils::Error err = server::ProcessServerResponse(reply, errResp)) {
      utils::Logln(*err);
      utils::HandleUnableToConnectErrorAndExit();
    }
    utils::HandleErrorAndExit(errResp.Error.Message);
  }
  if (reply.StatusCode() == 401) utils::HandleErrorAndExit("We are sorry. Unable to authorize request.");
  utils::ProductInfo info;
  server::ProcessResponseFromServer(reply, info);
  // A product the service does not mark as QEXSupported ends the run, named with its version when
  // one was given.
  if (!info.QEXSupported)
    utils::HandleErrorAndExit(utils::Format("product '%v' is not supported by Orvex Update.",
                                            version.empty() ? name : name + "-" + version));
  return info;
}

void downloadVanillaProduct(const config::InPlaceConfig& inPlaceConfig, const std::string& productPattern) {
  const config::InPlaceConfig c = withPattern(inPlaceConfig, productPattern);
  const int64_t size = utils::GetProductSize(productInformation);
  const std::string productDir = config::ProductDir(c);
  utils::CreateDirIfNotExists(productDir);
  // Free space on the product directory, made just above, is compared with the size the details
  // report.
  if (file::GetAvailableSpace(productDir) < size) utils::PrintErrorMessageAndExit("insufficient disk space.");
  const std::string pristine = config::PristineZip(c);
  // An earlier pristine archive is deleted so the checksum below applies to this download.
  utils::DeleteFileIfExists(pristine);
  utils::DownloadProductInPlace(productInformation, productDir, size);
  if (!utils::IsMD5Equal(pristine, productInformation.MD5))
    utils::HandleErrorAndExit(utils::Format("your product distribution '%v' contains local modifications. MD5 check "
                                            "failed.\nPlease use the original product distribution.",
                                            pristine));
  // Only a download whose MD5 matched gets here, so only such a path is remembered.
  verifiedDistribution = {pristine, productInformation.MD5};
}

bool DistributionVerifiedThisRun(const std::string& path, const std::string& md5) {
  // An empty remembered path means nothing was verified this run, so an empty path never matches.
  return !verifiedDistribution.path.empty() && verifiedDistribution.path == path &&
         utils::SameMD5(verifiedDistribution.md5, md5);
}

config::InPlaceConfig& AddProductToConfig(config::InPlaceConfig& inPlaceConfig, const std::string& productPattern) {
  file::CreateInPlaceHomeDir(inPlaceConfig.InPlaceHome);
  utils::PrintMessage("\n", "Adding product to Orvex In-Place updates...\n");
  auto [name, version] = utils::ExtractProductInfo(productPattern);
  PrintConnectingInfo();
  productInformation = getProductDetails(name, version);

  const config::InPlaceConfig c = withPattern(inPlaceConfig, productPattern);
  // An archive already present for the pattern is kept, and is not downloaded or checked again
  // here.
  if (!utils::IsFileExist(config::PristineZip(c))) {
    utils::PrintMessage(utils::Format("Downloading %v...", productPattern), "\n");
    downloadVanillaProduct(inPlaceConfig, productPattern);
    utils::PrintMessage("\n", utils::Format("Successfully downloaded %v to : %v", productPattern, config::ProductDir(c)),
                        "\n");
  }

  config::Product p;
  p.Pattern = productPattern;
  p.Name = productInformation.PName;
  p.Version = productInformation.PVersion;
  p.KernelVersion = productInformation.KernelVersion;
  p.DefaultMd5 = productInformation.MD5;
  // The new record replaces the whole previous Product, so fields not set here take their
  // defaults.
  inPlaceConfig.Product = p;
  config::WriteConfigFile(inPlaceConfig, config::ConfigFilePath(inPlaceConfig.ActiveProdDir));
  utils::PrintMessage(utils::Format("Successfully added '%v' to Orvex updates.\n", productPattern));
  return inPlaceConfig;
}

void DownloadVanilla(const config::InPlaceConfig& inPlaceConfig, const std::string& productPattern) {
  utils::PrintMessage(utils::Format("Downloading %v...", productPattern));
  // Details are asked for by the recorded product's name and version, not by the pattern, before
  // downloadVanillaProduct reads them.
  productInformation = getProductDetails(inPlaceConfig.Product.Name, inPlaceConfig.Product.Version);
  downloadVanillaProduct(inPlaceConfig, productPattern);
  const config::InPlaceConfig c = withPattern(inPlaceConfig, productPattern);
  const std::string source = config::PristineZip(c);
  const std::string target = config::WorkDistZip(c);
  // The verified pristine archive is copied to the work distribution's archive path, and the
  // pristine one is kept.
  if (utils::Error err = utils::CopyFile(source, target))
    utils::HandleErrorAndExit(utils::Format("unable to copy file '%v' to '%v'", source, target), err);
  utils::PrintMessage(utils::Format("Successfully downloaded %v to : %v", productPattern, config::ProductDir(c)), "\n");
}

}  // namespace product
