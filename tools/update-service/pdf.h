// A tiny one-page PDF that stands in for the update summary the real service renders.
#pragma once

#include <string>
#include <vector>

namespace service {

// A valid PDF 1.4 document showing the lines in Helvetica; characters outside printable ASCII
// are shown as "?".
std::string MakeSummaryPdf(const std::vector<std::string>& lines);

}  // namespace service
