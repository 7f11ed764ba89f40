#pragma once
// The three traces of a completed merge: the PDF summary that the service
// renders (saved in updates/summary of the product), the update log that
// records the product's new update level (updates/qex), and the summary
// printed on the console.
#include <cstdint>
#include <optional>
#include <string>

#include "config/config.h"
#include "product/summary.h"
#include "update/records.h"
#include "utils/updatelog.h"

namespace update {

// Writes the reports of a merge of updateResp (not empty, ascending
// timestamps) that raised the product from startLevel to endLevel. Gives the
// summary record, with the saved PDF's file name.
product::UpdateSummary GenerateReports(const config::InPlaceConfig& inPlaceConfig, int64_t startLevel,
                                       int64_t endLevel, const utils::UpdateRepository& updateRepo,
                                       const utils::UpdateResponse& updateResp);

// The file name of the PDF summary: the "filename" parameter of the reply's
// Content-Disposition reduced to its last element ("/" and "\" both count as
// separators), else "update-summary-<endLevel>.pdf". A header that does not
// parse, and a name that is empty, "." or "..", give the fallback too.
std::string SummaryFileName(const std::optional<std::string>& contentDisposition, int64_t endLevel);

// The update log of a merge, written at time now.
utils::UpdateLog BuildUpdateLog(const config::InPlaceConfig& inPlaceConfig, const product::UpdateSummary& summary,
                                const utils::UpdateResponse& updateResp, std::time_t now);

}  // namespace update
