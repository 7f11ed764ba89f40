#pragma once
// Fuzzy location of a pattern in a text near an expected place, by the Bitap
// algorithm, as the published Diff Match Patch library does it.
#include <cstddef>
#include <cstdint>
#include <map>

#include "dmp/settings.h"
#include "dmp/text.h"

namespace dmp {

// The best place of pattern in text near loc, or -1. Exact text at loc wins;
// otherwise the best match under MatchThreshold and MatchDistance.
std::ptrdiff_t match_main(const Settings& settings, TextView text, TextView pattern, std::ptrdiff_t loc);
// The Bitap search itself (pattern of 1 to 64 symbols; std::invalid_argument otherwise).
std::ptrdiff_t match_bitap(const Settings& settings, TextView text, TextView pattern, std::ptrdiff_t loc);
// For each symbol of pattern, the bit mask of its positions (first symbol = highest bit).
std::map<char32_t, std::uint64_t> match_alphabet(TextView pattern);

}  // namespace dmp
