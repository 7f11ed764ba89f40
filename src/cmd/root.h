#pragma once
// The one command, its flags and the start-up that loads the configuration.
#include <cstdint>
#include <string>
#include <vector>

namespace cmd {

extern std::string InPlaceUpdatesVersion;

// Run options, one per flag, filled by the flag parser before start-up.
extern std::string username;
extern std::string password;
extern std::string channel;
extern bool verboseResponse;
extern int64_t userGivenTimestamp;
extern bool continueResponse;
extern bool revertResponse;
extern bool versionResponse;
extern bool dryRunResponse;

// Parses the flags, runs start-up, then the run driver. Ends the run with
// "cannot execute application" when the flags do not parse.
void Execute(int argc, char** argv);

// Start-up: locates the active product from the executable's own location and
// loads (creating on the first run) its configuration into the process-wide record.
void initConfig();

// The run driver.
void executeApplication(const std::vector<std::string>& args);

// Resets every run option to its default (for tests).
void ResetOptions();

}  // namespace cmd
