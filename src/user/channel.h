#pragma once
// Settling the update channel of the product once: from --channel, from the
// product's earlier update logs, from a console prompt or the service's
// default; checked against the account's rights before it is recorded.
#include <string>

#include "config/config.h"

namespace user {

// Settles, checks and records the channel in the process-wide configuration
// (written only after the service accepted it) and gives the record. A
// recorded channel stands: nothing is asked, and a different --channel ends
// the run.
const config::InPlaceConfig& AddChannel(const std::string& channel, const std::string& username);

// The service's default channel (may be empty); a 404 ends the run with the
// service's message.
std::string getDefaultChannel();

// True when the account may take updates on channel; otherwise the run ends
// with the service's status message.
bool validateChannel(const std::string& channel);

// The enabled repository's URL followed by "/channels/3.1.0".
std::string getChannelAPIURL();

}  // namespace user
