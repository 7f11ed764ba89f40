/*
 * Holds the process-wide run options and fills them from the command line with CLI11, binding each
 * flag straight to its global so later stages read the parsed values directly. Execute parses
 * first, then runs initConfig and executeApplication in that order, so start-up always sees the
 * final option values. ResetOptions returns the options it clears to the values they are
 * initialised with.
 */
#include "cmd/root.h"

#include <CLI/CLI.hpp>
#include <iostream>

#include "product/options.h"
#include "utils/messages.h"

namespace cmd {

std::string InPlaceUpdatesVersion;
std::string username;
std::string password;
std::string channel;
bool verboseResponse = false;
int64_t userGivenTimestamp = 0;
bool continueResponse = false;
bool revertResponse = false;
bool versionResponse = false;
bool dryRunResponse = false;

void ResetOptions() {
  username.clear();
  password.clear();
  channel.clear();
  verboseResponse = false;
  userGivenTimestamp = 0;
  continueResponse = false;
  revertResponse = false;
  // The -d flag writes into product::ShowDetails rather than a global of this file, so it has to
  // be reset here as well.
  product::ShowDetails = false;
  versionResponse = false;
  dryRunResponse = false;
}

void Execute(int argc, char** argv) {
  CLI::App app{"The In-place Updates tool keeps your Orvex product up-to-date", "update"};
  app.add_option("-u,--username", username, "Specify your Orvex account email");
  app.add_option("-p,--password", password, "Specify your Orvex account password");
  app.add_option("-c,--channel", channel, "Specify your update channel");
  app.add_flag("-v,--verbose", verboseResponse, "Enable verbose mode");
  app.add_option("-t,--timestamp", userGivenTimestamp, "Timestamp up to which updates should be retrieved");
  app.add_flag("--continue", continueResponse, "Merge resolved conflicts");
  app.add_flag("--revert", revertResponse, "Revert to the previous update level");
  app.add_flag("-d,--details", product::ShowDetails, "View details of the updates");
  app.add_flag("--version", versionResponse, "Display in-place update version information");
  app.add_flag("--dry-run", dryRunResponse, "Simulate the in-place update");
  // Positional arguments are accepted and ignored.
  std::vector<std::string> args;
  // An empty group name keeps this catch-all option out of the help text.
  app.add_option("args", args)->group("");

  try {
    app.parse(argc, argv);
  } catch (const CLI::Success& e) {
    app.exit(e);
    // Returns after help is printed, without loading any configuration.
    return;
  } catch (const CLI::ParseError& e) {
    app.exit(e);
    // app.exit has already printed the parser's message; this then ends the run, so initConfig is
    // reached only after a clean parse.
    utils::HandleErrorAndExit("cannot execute application", std::string(e.what()));
  }
  initConfig();
  executeApplication(args);
}

}  // namespace cmd
