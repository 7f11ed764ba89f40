#pragma once
// Internal: matching over a text held in two pieces (see scan.h).
#include <cstddef>

#include "dmp/scan.h"
#include "dmp/settings.h"

namespace dmp::detail {

std::ptrdiff_t MatchMain(const Settings& settings, const Spliced& text, TextView pattern, std::ptrdiff_t loc);
std::ptrdiff_t MatchBitap(const Settings& settings, const Spliced& text, TextView pattern, std::ptrdiff_t loc);

}  // namespace dmp::detail
