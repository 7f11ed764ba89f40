#pragma once
// The body of the update report request: which product, platform, channel and
// range of updates the service should summarise in its PDF.
#include <cstdint>
#include <string>

#include "utils/messages.h"

namespace product {

struct EmailRequest {
  std::string ProductName;      // "product-name"
  std::string ProductVersion;   // "product-version"
  std::string PlatformName;     // "platform-name"
  std::string PlatformVersion;  // "platform-version"
  std::string Channel;          // "channel"
  bool DiffMode = false;        // "diff-mode"
  int64_t TimestampStart = 0;   // "timestamp-start"
  int64_t TimestampEnd = 0;     // "timestamp-end"
};

// The JSON body: one line without spaces, keys in the order above, "<", ">"
// and "&" written as \u003c, \u003e and \u0026 (and the line and paragraph
// separators as \u2028 and \u2029), then a newline. Bytes that are not UTF-8
// become U+FFFD. Gives the encoder's error on failure.
utils::Error EncodeEmailRequest(const EmailRequest& request, std::string& body);

}  // namespace product
