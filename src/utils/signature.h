#pragma once
// Checking the publisher's Ed25519 signatures of the tool's own new files.
#include <string>

#include "utils/messages.h"

namespace utils {

// Verifies that signatureFile holds the raw 64-byte Ed25519 signature of the
// whole content of file under the PEM public key. Gives the reason when not.
Error VerifyFileSignature(const std::string& file, const std::string& signatureFile, const std::string& publicKeyPEM);

}  // namespace utils
