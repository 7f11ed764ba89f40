/*
 * Writes the reports of a completed merge. GenerateReports fills a summary record from the
 * configuration, creates the summary and qex directories, and writes the update log atomically.
 * Only then does it post a request for the PDF summary to the service, save the PDF under a name
 * taken from the reply, and print the console summary. Any failing step ends the run.
 */
#include "update/reports.h"

#include <ctime>

#include "config/layout.h"
#include "product/emailrequest.h"
#include "server/request.h"
#include "utils/atomicfile.h"
#include "utils/fileops.h"
#include "utils/jwt.h"
#include "utils/mediatype.h"
#include "utils/messages.h"
#include "utils/paths.h"

namespace update {

namespace {

// Asks the service for the PDF summary and saves it in updates/summary.
void fetchSummaryPDF(const config::InPlaceConfig& cfg, int64_t startLevel, int64_t endLevel,
                     const utils::UpdateRepository& updateRepo, const utils::UpdateResponse& updateResp,
                     product::UpdateSummary& summary) {
  // The request is posted to this fixed path under the enabled repository's URL.
  const std::string url = updateRepo.URL + "/qexadmin/3.0.0/email";
  product::EmailRequest request;
  request.ProductName = summary.ProductName;
  request.ProductVersion = summary.ProductVersion;
  request.PlatformName = updateResp.PlatformName;
  request.PlatformVersion = updateResp.PlatformVersion;
  request.Channel = cfg.Channel;
  // DiffMode is always false here, and it is logged.
  request.DiffMode = false;
  request.TimestampStart = startLevel;
  request.TimestampEnd = endLevel;
  utils::Logf("Diff mode: %v\n", request.DiffMode);
  std::string body;
  if (utils::Error err = product::EncodeEmailRequest(request, body))
    utils::HandleErrorAndExit("unable to generate the update summary.", err);

  utils::Reply reply = server::InvokePOSTRequest(url, body, updateRepo);
  // A 404 is treated as a failed connection; other status codes are not checked here, and the body
  // is read as the PDF.
  if (reply.StatusCode() == 404) utils::HandleUnableToConnectErrorAndExit();
  std::string pdf;
  if (utils::Error err = reply.ReadAll(pdf)) {
    utils::Logln("there is an error reading the response from Orvex Update");
    utils::HandleUnableToConnectErrorAndExit(err);
  }
  // The reply may suggest a name; otherwise SummaryFileName falls back to one built from endLevel.
  const std::string name = SummaryFileName(reply.Header("Content-Disposition"), endLevel);
  utils::WriteFile(utils::JoinPath(config::SummaryDir(cfg), name), pdf, 0644);
  // Only the bare name is stored, and printSummary joins it with the summary directory.
  summary.SummaryPDFFile = name;
  reply.Close();
}

void writeUpdateLog(const config::InPlaceConfig& cfg, const product::UpdateSummary& summary,
                    const utils::UpdateResponse& updateResp) {
  utils::Logln("Generating the update log...");
  utils::UpdateLog log = BuildUpdateLog(cfg, summary, updateResp, std::time(nullptr));
  std::string yaml;
  if (utils::Error err = utils::SerializeUpdateLog(log, yaml))
    utils::HandleErrorAndExit("unable to generate update log file.", err);
  // Later runs take the product's update level from this file: it must
  // never be seen half-written.
  const std::string path = utils::JoinPath(config::QexDir(cfg), config::UpdateLogName(log.EndTimestamp));
  if (utils::Error err = utils::WriteFileAtomic(path, yaml, 0644))
    utils::HandleErrorAndExit(utils::Format("unable to write to file '%v'", path), err);
}

void printSummary(const config::InPlaceConfig& cfg, const product::UpdateSummary& summary,
                  const utils::UpdateResponse& updateResp) {
  // The address is read from the reply's JWT, and the summary is said to be emailed only when the
  // configured username is non-empty and equal to it.
  const std::string email = utils::DeserializeJWT(updateResp.JWT).Email;
  utils::PrintMessage("\n", "Update summary:");
  utils::PrintMessage("\n", utils::Format("  Update count: %d\n", updateResp.UpdatesList.size()));
  if (!updateResp.UpdateSecurityMessage.empty()) utils::PrintMessage("  " + updateResp.UpdateSecurityMessage);
  utils::PrintMessage("\n", "  * More information about updates are available inside the above product archive.");
  utils::PrintMessage("\n", utils::Format("  Update summary (pdf): (%v)/%v\n", config::SummaryDir(cfg),
                                          summary.SummaryPDFFile));
  if (!cfg.Username.empty() && cfg.Username == email)
    utils::PrintMessage(utils::Format("  * The above update summary has also been emailed to [%s].\n", email));
}

}  // namespace

std::string SummaryFileName(const std::optional<std::string>& contentDisposition, int64_t endLevel) {
  const std::string fallback = utils::Format("update-summary-%v.pdf", endLevel);
  // Without the header, endLevel 1700 gives "update-summary-1700.pdf".
  if (!contentDisposition) return fallback;
  utils::MediaType mt;
  // A true result from ParseMediaType means the header did not parse.
  if (utils::ParseMediaType(*contentDisposition, mt)) return fallback;
  auto it = mt.params.find("filename");
  if (it == mt.params.end()) return fallback;
  // Only the last element: a name that walks through directories is never followed.
  const std::string& value = it->second;
  // "../../x/sum.pdf" gives "sum.pdf", and "a\\b.pdf" gives "b.pdf".
  size_t sep = value.find_last_of("/\\");
  std::string name = sep == std::string::npos ? value : value.substr(sep + 1);
  if (name.empty() || name == "." || name == ".." || name.find('\0') != std::string::npos) return fallback;
  return name;
}

utils::UpdateLog BuildUpdateLog(const config::InPlaceConfig& cfg, const product::UpdateSummary& summary,
                                const utils::UpdateResponse& updateResp, std::time_t now) {
  utils::UpdateLog log;
  log.Username = cfg.Username;
  log.Date = utils::FormatRFC3339Local(now);
  log.ProductName = summary.ProductName;
  log.ProductVersion = summary.ProductVersion;
  log.PlatformName = updateResp.PlatformName;
  log.PlatformVersion = updateResp.PlatformVersion;
  for (const utils::UpdateInfo& u : updateResp.UpdatesList) log.InstalledUpdates.push_back(u.UpdateNo);
  // With an empty list the timestamps keep their defaults, and GenerateReports refuses an empty
  // list before it gets here.
  if (!updateResp.UpdatesList.empty()) {
    log.StartTimestamp = updateResp.UpdatesList.front().Timestamp;
    log.EndTimestamp = updateResp.UpdatesList.back().Timestamp;
  }
  log.Channel = summary.Channel;
  return log;
}

product::UpdateSummary GenerateReports(const config::InPlaceConfig& inPlaceConfig, int64_t startLevel,
                                       int64_t endLevel, const utils::UpdateRepository& updateRepo,
                                       const utils::UpdateResponse& updateResp) {
  // A log without updates would name no update level.
  if (updateResp.UpdatesList.empty())
    utils::HandleErrorAndExit("unable to generate update log file.", std::string("the list of merged updates is empty"));
  utils::Logf("Product file to be updated: %v.\n", inPlaceConfig.Product.Name);
  product::UpdateSummary summary;
  summary.ProductName = inPlaceConfig.Product.Name;
  summary.ProductVersion = inPlaceConfig.Product.Version;
  summary.Channel = inPlaceConfig.Channel;
  utils::PrintMessage("Preparing summary...", "\n");
  utils::CreateDirIfNotExists(config::SummaryDir(inPlaceConfig));
  utils::CreateDirIfNotExists(config::QexDir(inPlaceConfig));
  // The update log goes first: it records that the product now holds these updates.
  // Were the summary fetched first, a service failure there would leave a merged
  // product at its old level, and the next run would merge the same updates again
  // into the tool's own changes and report them as conflicts.
  writeUpdateLog(inPlaceConfig, summary, updateResp);
  fetchSummaryPDF(inPlaceConfig, startLevel, endLevel, updateRepo, updateResp, summary);
  utils::PrintMessage("Building updated product...", "\n");
  printSummary(inPlaceConfig, summary, updateResp);
  return summary;
}

}  // namespace update
