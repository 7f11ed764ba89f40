/*
 * Finishes a merge that stopped on conflicts, working from the record at conflictsPath. The record
 * is checked first: each named file must carry its expected suffix and lie strictly inside the
 * active product, and every .final text must already exist. Nothing changes until the update
 * service has listed the updates. Then each .final text replaces its target, the side files and
 * the record are deleted, the listed web archives are repacked and the work directory is removed.
 * Reports cover the span from the record's last applied timestamp to the last listed update, and
 * the run ends.
 */
#include "cmd/continue.h"

#include "config/layout.h"
#include "update/conflicts.h"
#include "update/listing.h"
#include "update/reports.h"
#include "update/war.h"
#include "utils/confine.h"
#include "utils/copy.h"
#include "utils/fileops.h"
#include "utils/messages.h"
#include "utils/paths.h"

namespace cmd {
namespace {

bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Strips the .final suffix that requireSaneRecord has checked: /p/conf/a.xml.final gives
// /p/conf/a.xml.
std::string targetOf(const update::patchFile& entry) {
  return entry.FinalFile.substr(0, entry.FinalFile.size() - std::string(".final").size());
}

// The record names files by absolute path. Only paths inside the product, of
// the shape the merge writes, are acted on: an edited record must not make
// the continuation copy or delete anything elsewhere.
void requireSaneRecord(const update::FailedUpdate& record, const std::string& product, const std::string& recordPath) {
  auto refuse = [&](const std::string& path) {
    utils::HandleErrorAndExit(
        utils::Format("unable to load conflicts.yaml from '%v'.", recordPath),
        utils::Format("'%v' is not a conflict file inside '%v'", path, product));
  };
  for (const auto& [key, entry] : record.PatchFileMap) {
    if (!endsWith(entry.FinalFile, ".final") || !endsWith(entry.OldFile, ".old") ||
        !endsWith(entry.UpdatedFile, ".updated"))
      refuse(entry.FinalFile);
    for (const std::string* p : {&entry.FinalFile, &entry.OldFile, &entry.UpdatedFile}) {
      // The product directory itself is refused, as is any path outside it.
      if (!utils::IsWithin(product, *p) || utils::CleanPath(*p) == utils::CleanPath(product)) refuse(*p);
      utils::EnsureConfined(product, *p, utils::Change::Write);
    }
    // The target is checked as well, since continueUpdate overwrites it with the .final text.
    utils::EnsureConfined(product, targetOf(entry), utils::Change::Write);
  }
  for (const std::string& war : record.FailedWar)
    if (!endsWith(war, ".war") || !utils::IsWithin(product, war)) refuse(war);
}

}  // namespace

void continueUpdate(const std::string& conflictsPath, config::InPlaceConfig& cfg) {
  const update::FailedUpdate record = update::LoadConfigFile(conflictsPath);
  requireSaneRecord(record, cfg.ActiveProdDir, conflictsPath);

  for (const auto& [key, entry] : record.PatchFileMap) {
    // Every conflict must be resolved before any file is touched. A single missing .final text
    // ends the run.
    if (!utils::IsFileExist(entry.FinalFile))
      utils::PrintErrorMessageAndExit(utils::Format("conflicts for file %v is not resolved. \nPlease resolve the "
                                                    "conflicts and run the update command with --continue flag.",
                                                    targetOf(entry)));
  }

  // Ask the service first: should it fail, nothing has changed yet and the
  // pending merge (side files, .final texts, the record) stays for another try.
  const update::UpdatesInfoResult listed = update::GetUpdatesInfo(
      cfg.Product.Name, cfg.Product.Version, cfg.Channel, record.LastAppliedTimestamp, record.UpdateEndLevel);
  // An empty list ends the run before anything has changed.
  if (listed.required.UpdatesList.empty())
    utils::HandleErrorAndExit(utils::Format("no updates found between %v and %v to complete the merge. Please try "
                                            "again later.",
                                            record.LastAppliedTimestamp, record.UpdateEndLevel));
  // The reports run up to the last listed update's timestamp, not to the record's UpdateEndLevel.
  const int64_t endLevel = listed.required.UpdatesList.back().Timestamp;

  for (const auto& [key, entry] : record.PatchFileMap) {
    const std::string target = targetOf(entry);
    utils::DeleteFileIfExists(target);
    if (utils::Error err = utils::CopyFile(entry.FinalFile, target)) utils::HandleErrorAndExit("unable to copy file.", err);
    utils::DeleteFileIfExists(entry.FinalFile);
    utils::DeleteFileIfExists(entry.OldFile);
    utils::DeleteFileIfExists(entry.UpdatedFile);
    utils::DeleteFileIfExists(conflictsPath);
  }
  for (const std::string& war : record.FailedWar) update::RepackWar(war, cfg.ActiveProdDir);

  utils::DeleteDirectories(config::WorkDir(cfg));
  utils::PrintMessage("Conflicts are resolved for the following files", "\n");
  for (const auto& [key, entry] : record.PatchFileMap) utils::PrintMessage(targetOf(entry), "\n");

  const utils::UpdateRepository repo = cfg.GetEnabledRepo().second;
  update::GenerateReports(cfg, record.LastAppliedTimestamp, endLevel, repo, listed.required);
  utils::PrintMessageAndExitOnCode(utils::ExitOK, "successfully merged resolved conflicts.\n");
}

}  // namespace cmd
