#pragma once
// Registering the product named in product.txt with the update service, and
// fetching its pristine distribution into the tool home.
#include <string>

#include "config/config.h"
#include "utils/productinfo.h"

namespace product {

// The last product details reply; the distribution fetch reads it.
extern utils::ProductInfo productInformation;

// Registers the product of productPattern: asks the service for its details,
// fetches the pristine distribution unless the tool home holds it, records
// the product in inPlaceConfig and writes the configuration.
config::InPlaceConfig& AddProductToConfig(config::InPlaceConfig& inPlaceConfig, const std::string& productPattern);

// Fetches the pristine distribution again (the pipeline, when it is missing)
// and copies it into the installation work directory, which must exist.
void DownloadVanilla(const config::InPlaceConfig& inPlaceConfig, const std::string& productPattern);

// The product details of name (and version, when not empty). 401, 404 and an
// unsupported product end the run.
utils::ProductInfo getProductDetails(const std::string& name, const std::string& version);

// The enabled repository's URL followed by "/products/3.0.0".
std::string getProductAPIURL();

// Fetches the distribution described by productInformation into
// products/<pattern>/ of the tool home: size probe, free-space check,
// download, MD5 check of <pattern>.zip.
void downloadVanillaProduct(const config::InPlaceConfig& inPlaceConfig, const std::string& productPattern);

// True when this run downloaded the distribution at path and found its MD5
// equal to md5 (any letter case): it need not be read again to be checked.
bool DistributionVerifiedThisRun(const std::string& path, const std::string& md5);

// "Connecting to Orvex Update Server..." on standard error.
void PrintConnectingInfo();

}  // namespace product
