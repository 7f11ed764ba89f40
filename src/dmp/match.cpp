#include "dmp/match.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <vector>

#include "dmp/match_internal.h"

namespace dmp {

namespace detail {

namespace {

// Symbol to position mask for a pattern of at most 64 symbols.
class Alphabet {
 public:
  explicit Alphabet(TextView pattern) {
    const std::size_t m = pattern.size();
    for (std::size_t i = 0; i < m; ++i) {
      const std::uint64_t bit = std::uint64_t{1} << (m - i - 1);
      const char32_t c = pattern[i];
      if (c < 128) {
        ascii_[c] |= bit;
        continue;
      }
      auto it = std::find_if(other_.begin(), other_.end(), [c](const auto& e) { return e.first == c; });
      if (it == other_.end()) {
        other_.emplace_back(c, bit);
      } else {
        it->second |= bit;
      }
    }
  }
  std::uint64_t operator[](char32_t c) const {
    if (c < 128) return ascii_[c];
    for (const auto& e : other_)
      if (e.first == c) return e.second;
    return 0;
  }

 private:
  std::uint64_t ascii_[128] = {};
  std::vector<std::pair<char32_t, std::uint64_t>> other_;
};

}  // namespace

std::ptrdiff_t MatchMain(const Settings& settings, const Spliced& text, TextView pattern, std::ptrdiff_t loc) {
  const auto n = static_cast<std::ptrdiff_t>(text.size());
  loc = std::max<std::ptrdiff_t>(0, std::min(loc, n));
  if (text.size() == pattern.size() && text.Equals(0, pattern)) return 0;  // shortcut
  if (n == 0) return -1;                                                    // nothing to match
  if (text.Equals(static_cast<std::size_t>(loc), pattern)) return loc;      // perfect match at the spot
  return MatchBitap(settings, text, pattern, loc);
}

std::ptrdiff_t MatchBitap(const Settings& settings, const Spliced& text, TextView pattern, std::ptrdiff_t loc) {
  using Index = std::ptrdiff_t;
  const auto m = static_cast<Index>(pattern.size());
  if (m == 0 || m > 64) throw std::invalid_argument("match pattern must have 1 to 64 symbols");
  const auto n = static_cast<Index>(text.size());
  loc = std::max<Index>(0, std::min(loc, n));
  const Alphabet alphabet(pattern);

  // Score of a match with e errors at x: 0.0 is good, 1.0 bad.
  const auto score = [&](Index e, Index x) {
    const double accuracy = static_cast<double>(e) / static_cast<double>(m);
    const Index proximity = loc > x ? loc - x : x - loc;
    // Without a distance only the exact location counts.
    if (settings.MatchDistance == 0) return proximity != 0 ? 1.0 : accuracy;
    return accuracy + static_cast<double>(proximity) / static_cast<double>(settings.MatchDistance);
  };

  double threshold = settings.MatchThreshold;
  // An exact match nearby tightens the threshold.
  std::size_t exact = text.Find(pattern, static_cast<std::size_t>(loc));
  if (exact != npos) {
    threshold = std::min(score(0, static_cast<Index>(exact)), threshold);
    exact = text.RFind(pattern, static_cast<std::size_t>(loc + m));
    if (exact != npos) threshold = std::min(score(0, static_cast<Index>(exact)), threshold);
  }

  const std::uint64_t matchmask = std::uint64_t{1} << (m - 1);
  Index bestLoc = -1;
  Index binMin, binMid;
  Index binMax = m + n;
  std::vector<std::uint64_t> rd, lastRd;
  for (Index d = 0; d < m; ++d) {
    // How far from loc a match with d errors can still be under the threshold.
    binMin = 0;
    binMid = binMax;
    while (binMin < binMid) {
      if (score(d, loc + binMid) <= threshold) {
        binMin = binMid;
      } else {
        binMax = binMid;
      }
      binMid = (binMax - binMin) / 2 + binMin;
    }
    binMax = binMid;  // the next round need not search further
    const Index start = std::max<Index>(1, loc - binMid + 1);
    const Index finish = std::min(loc + binMid, n) + m;

    rd.assign(static_cast<std::size_t>(finish + 2), 0);
    rd[finish + 1] = (std::uint64_t{1} << d) - 1;
    for (Index j = finish; j >= start; --j) {
      const std::uint64_t charMatch = n <= j - 1 ? 0 : alphabet[text[static_cast<std::size_t>(j - 1)]];
      if (d == 0) {
        rd[j] = ((rd[j + 1] << 1) | 1) & charMatch;  // first round: exact match
      } else {
        rd[j] = (((rd[j + 1] << 1) | 1) & charMatch) | (((lastRd[j + 1] | lastRd[j]) << 1) | 1) | lastRd[j + 1];
      }
      if (rd[j] & matchmask) {
        const double s = score(d, j - 1);
        if (s <= threshold) {
          threshold = s;
          bestLoc = j - 1;
          // A match at or before loc cannot be bettered further left.
          if (bestLoc <= loc) break;
        }
      }
    }
    // No better match with more errors.
    if (score(d + 1, loc) > threshold) break;
    std::swap(lastRd, rd);
  }
  return bestLoc;
}

}  // namespace detail

std::ptrdiff_t match_main(const Settings& settings, TextView text, TextView pattern, std::ptrdiff_t loc) {
  return detail::MatchMain(settings, detail::Spliced{text, {}}, pattern, loc);
}

std::ptrdiff_t match_bitap(const Settings& settings, TextView text, TextView pattern, std::ptrdiff_t loc) {
  return detail::MatchBitap(settings, detail::Spliced{text, {}}, pattern, loc);
}

std::map<char32_t, std::uint64_t> match_alphabet(TextView pattern) {
  if (pattern.size() > 64) throw std::invalid_argument("match pattern must have at most 64 symbols");
  std::map<char32_t, std::uint64_t> s;
  for (std::size_t i = 0; i < pattern.size(); ++i) s[pattern[i]] |= std::uint64_t{1} << (pattern.size() - i - 1);
  return s;
}

}  // namespace dmp
