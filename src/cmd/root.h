#pragma once
// The one command, its flags and the start-up that loads the configuration.
#include <string>

namespace cmd {

extern std::string InPlaceUpdatesVersion;

// Parses the flags, runs start-up, then the run driver.
void Execute(int argc, char** argv);

}  // namespace cmd
