/*
 * Settles which update channel the product follows and saves it in the in-place config. AddChannel
 * keeps a channel already configured. Otherwise it takes the channel of the newest update log when
 * logs exist, then the requested channel, and finally asks on the console. validateChannel checks
 * the result with the service before it is saved. The service's /default endpoint supplies the
 * fallback that both previousChannel and the prompt use. A request that conflicts with a stored or
 * logged channel ends the run instead of overriding it.
 */
#include "user/channel.h"

#include <unistd.h>

#include "config/layout.h"
#include "server/account.h"
#include "server/request.h"
#include "update/listing.h"
#include "utils/console.h"
#include "utils/fileops.h"
#include "utils/messages.h"
#include "utils/paths.h"
#include "utils/updatelog.h"

namespace user {

namespace {

// Input that is all whitespace gives ""; otherwise the span from the first to the last non-space
// character is kept, so "  beta \n" becomes "beta".
std::string trimSpace(const std::string& s) {
  const char* space = " \t\n\r\v\f";
  size_t b = s.find_first_not_of(space);
  if (b == std::string::npos) return "";
  size_t e = s.find_last_not_of(space);
  return s.substr(b, e - b + 1);
}

// The channel of the newest update log; the service's default when it names none.
std::string previousChannel(const config::InPlaceConfig& cfg, const std::vector<std::string>& logNames) {
  utils::Logln("Loading qex log file...");
  const std::string path = utils::JoinPath(config::QexDir(cfg), update::NewestUpdateLog(logNames));
  const std::string text = utils::ReadFile(path);
  utils::Logln("Loading qex log completed successfully");
  utils::UpdateLog log;
  if (utils::Error err = utils::ParseUpdateLog(text, log))
    utils::HandleErrorAndExit(utils::Format("unable to read the update log %v", path), err);
  // A log without a channel costs a request to the service for its default.
  if (!log.Channel.empty()) return log.Channel;
  return getDefaultChannel();
}

// Asks on the console; an empty answer takes the service's default channel.
std::string promptForChannel(const std::string& username) {
  utils::PrintMessage(utils::Format("Channel for '%v': ", trimSpace(username)));
  std::string line;
  if (utils::Error err = utils::ReadLine(STDIN_FILENO, line))
    utils::HandleErrorAndExit("\nunable to read your input", err);
  std::string entry = trimSpace(line);
  if (!entry.empty()) return entry;
  std::string def = getDefaultChannel();
  utils::PrintMessage(utils::Format("Using the default channel %v because the channel is not specified\n", def));
  return def;
}

}  // namespace

std::string getChannelAPIURL() { return server::GetChannelAPIURL(); }

std::string getDefaultChannel() {
  utils::Reply reply =
      server::InvokeGETRequest(getChannelAPIURL() + "/default", config::inPlaceConfig.GetEnabledRepo().second);
  utils::Logf("Response status code is %d.\n", reply.StatusCode());
  // A 404 is read as an error body whose message ends the run; a body that cannot be read is
  // logged and treated as no connection. Any other status is parsed as the default-channel reply.
  if (reply.StatusCode() == 404) {
    utils::ErrorResponse errResp;
    if (utils::Error err = server::ProcessServerResponse(reply, errResp)) {
      utils::Logln(*err);
      utils::HandleUnableToConnectErrorAndExit();
    }
    utils::HandleErrorAndExit(errResp.Error.Message);
  }
  server::DefaultChannel answer;
  server::ProcessResponseFromServer(reply, answer);
  return answer.DefaultChannel;
}

// Never returns false: a refused channel ends the run with the service's status message.
bool validateChannel(const std::string& channel) {
  const config::Product& p = config::inPlaceConfig.Product;
  auto [allowed, status] = server::CheckForProductAccount(p.Name, p.Version, channel);
  if (!allowed) utils::PrintMessageAndExit(status.ProdStatusMessage);
  return true;
}

const config::InPlaceConfig& AddChannel(const std::string& channel, const std::string& username) {
  config::InPlaceConfig& cfg = config::inPlaceConfig;
  // A configured channel wins. A different non-empty request ends the run, while an empty or equal
  // one returns the config without saving.
  if (!cfg.Channel.empty()) {
    if (!channel.empty() && channel != cfg.Channel)
      utils::PrintErrorMessageAndExit(utils::Format(
          "updates channel is been set to '%v', and cannot be changed to '%v'.", cfg.Channel, channel));
    return cfg;
  }

  std::string toRecord = channel;
  const std::vector<std::string> logNames = update::ListUpdateLogs(cfg);
  // Existing update logs pin the channel to the one of the newest log.
  if (!logNames.empty()) {
    // Updated before: the product stays on the channel it was updated from.
    const std::string previous = previousChannel(cfg, logNames);
    if (!channel.empty() && channel != previous)
      utils::PrintErrorMessageAndExit(
          utils::Format("updates cannot be obtained for the same pack via two channels.\nprevious update-channel: "
                        "%v\nrequested update-channel: %v",
                        previous, channel));
    toRecord = previous;
  }
  // The prompt is reached only when nothing was requested and no update log exists.
  if (toRecord.empty()) toRecord = promptForChannel(username);

  // The channel is validated before it is stored, so a refused channel never reaches the saved
  // config.
  validateChannel(toRecord);
  cfg.Channel = toRecord;
  config::SaveInPlaceConfig();
  return cfg;
}

}  // namespace user
