#include "dmp/diff.h"

#include <algorithm>
#include <unordered_map>

#include "dmp/scan.h"

namespace dmp {

namespace {

using detail::npos;

Diffs mainImpl(const Settings& s, TextView text1, TextView text2, bool checklines, Deadline deadline);

// The best common part found when the longer text's quarter starting at i is
// looked for in the shorter one.
std::optional<HalfMatch> halfMatchAt(TextView longtext, TextView shorttext, std::size_t i) {
  const TextView seed = longtext.substr(i, longtext.size() / 4);
  HalfMatch best{};
  std::size_t bestLength = 0;
  for (std::size_t j = detail::Find(shorttext, seed); j != npos; j = detail::Find(shorttext, seed, j + 1)) {
    const std::size_t prefixLength = diff_commonPrefix(longtext.substr(i), shorttext.substr(j));
    const std::size_t suffixLength = diff_commonSuffix(longtext.substr(0, i), shorttext.substr(0, j));
    if (bestLength < suffixLength + prefixLength) {
      bestLength = suffixLength + prefixLength;
      best.common = shorttext.substr(j - suffixLength, bestLength);
      best.text1A = longtext.substr(0, i - suffixLength);
      best.text1B = longtext.substr(i + prefixLength);
      best.text2A = shorttext.substr(0, j - suffixLength);
      best.text2B = shorttext.substr(j + prefixLength);
    }
  }
  if (bestLength * 2 >= longtext.size()) return best;
  return std::nullopt;
}

Diffs bisectSplit(const Settings& s, TextView text1, TextView text2, std::size_t x, std::size_t y, Deadline deadline) {
  Diffs diffs = mainImpl(s, text1.substr(0, x), text2.substr(0, y), false, deadline);
  Diffs diffsB = mainImpl(s, text1.substr(x), text2.substr(y), false, deadline);
  diffs.insert(diffs.end(), std::make_move_iterator(diffsB.begin()), std::make_move_iterator(diffsB.end()));
  return diffs;
}

// Line mode: every distinct line becomes one symbol, the symbol texts are
// diffed, and replaced blocks are diffed again symbol by symbol.
struct LineEncoding {
  std::vector<TextView> lines{TextView()};
  std::unordered_map<TextView, std::size_t> index;

  Text munge(TextView text, std::size_t maxLines) {
    Text chars;
    std::ptrdiff_t lineStart = 0, lineEnd = -1;
    const auto n = static_cast<std::ptrdiff_t>(text.size());
    while (lineEnd < n - 1) {
      const std::size_t nl = text.find(U'\n', static_cast<std::size_t>(lineStart));
      lineEnd = nl == TextView::npos ? n - 1 : static_cast<std::ptrdiff_t>(nl);
      TextView line = text.substr(lineStart, lineEnd + 1 - lineStart);
      const auto it = index.find(line);
      if (it != index.end()) {
        chars.push_back(static_cast<char32_t>(it->second));
      } else {
        if (lines.size() == maxLines) {
          line = text.substr(lineStart);
          lineEnd = n;
        }
        lines.push_back(line);
        index[line] = lines.size() - 1;
        chars.push_back(static_cast<char32_t>(lines.size() - 1));
      }
      lineStart = lineEnd + 1;
    }
    return chars;
  }
};

Diffs lineMode(const Settings& s, TextView text1, TextView text2, Deadline deadline) {
  LineEncoding enc;
  const Text chars1 = enc.munge(text1, 666666);
  const Text chars2 = enc.munge(text2, 1114111);
  Diffs diffs = mainImpl(s, chars1, chars2, false, deadline);
  for (Diff& d : diffs) {
    Text t;
    for (const char32_t c : d.text) t.append(enc.lines[c]);
    d.text = std::move(t);
  }
  diff_cleanupSemantic(diffs);

  // Rediff every replacement block symbol by symbol; a dummy equality closes the last one.
  diffs.push_back({Operation::Equal, Text()});
  std::size_t pointer = 0, countDelete = 0, countInsert = 0;
  Text textDelete, textInsert;
  while (pointer < diffs.size()) {
    switch (diffs[pointer].operation) {
      case Operation::Insert:
        ++countInsert;
        textInsert += diffs[pointer].text;
        break;
      case Operation::Delete:
        ++countDelete;
        textDelete += diffs[pointer].text;
        break;
      case Operation::Equal:
        if (countDelete >= 1 && countInsert >= 1) {
          Diffs sub = mainImpl(s, textDelete, textInsert, false, deadline);
          const std::size_t at = pointer - countDelete - countInsert;
          diffs.erase(diffs.begin() + at, diffs.begin() + pointer);
          diffs.insert(diffs.begin() + at, std::make_move_iterator(sub.begin()), std::make_move_iterator(sub.end()));
          pointer = at + sub.size();
        }
        countInsert = countDelete = 0;
        textDelete.clear();
        textInsert.clear();
        break;
    }
    ++pointer;
  }
  diffs.pop_back();
  return diffs;
}

Diffs compute(const Settings& s, TextView text1, TextView text2, bool checklines, Deadline deadline) {
  if (text1.empty()) return {{Operation::Insert, Text(text2)}};
  if (text2.empty()) return {{Operation::Delete, Text(text1)}};

  const bool firstLonger = text1.size() > text2.size();
  const TextView longtext = firstLonger ? text1 : text2;
  const TextView shorttext = firstLonger ? text2 : text1;
  if (const std::size_t i = detail::Find(longtext, shorttext); i != npos) {
    // The shorter text lies inside the longer one.
    const Operation op = firstLonger ? Operation::Delete : Operation::Insert;
    Diffs diffs;
    diffs.push_back({op, Text(longtext.substr(0, i))});
    diffs.push_back({Operation::Equal, Text(shorttext)});
    diffs.push_back({op, Text(longtext.substr(i + shorttext.size()))});
    return diffs;
  }
  if (shorttext.size() == 1) {
    // After the test above the single symbol cannot be an equality.
    return {{Operation::Delete, Text(text1)}, {Operation::Insert, Text(text2)}};
  }

  if (const auto hm = diff_halfMatch(s, text1, text2)) {
    Diffs diffs = mainImpl(s, hm->text1A, hm->text2A, checklines, deadline);
    Diffs diffsB = mainImpl(s, hm->text1B, hm->text2B, checklines, deadline);
    diffs.push_back({Operation::Equal, Text(hm->common)});
    diffs.insert(diffs.end(), std::make_move_iterator(diffsB.begin()), std::make_move_iterator(diffsB.end()));
    return diffs;
  }

  if (checklines && text1.size() > 100 && text2.size() > 100) return lineMode(s, text1, text2, deadline);
  return diff_bisect(s, text1, text2, deadline);
}

Diffs mainImpl(const Settings& s, TextView text1, TextView text2, bool checklines, Deadline deadline) {
  if (text1 == text2) {
    if (text1.empty()) return {};
    return {{Operation::Equal, Text(text1)}};
  }

  const std::size_t prefixLength = diff_commonPrefix(text1, text2);
  const TextView prefix = text1.substr(0, prefixLength);
  text1.remove_prefix(prefixLength);
  text2.remove_prefix(prefixLength);

  const std::size_t suffixLength = diff_commonSuffix(text1, text2);
  const TextView suffix = text1.substr(text1.size() - suffixLength);
  text1.remove_suffix(suffixLength);
  text2.remove_suffix(suffixLength);

  Diffs diffs = compute(s, text1, text2, checklines, deadline);
  if (!prefix.empty()) diffs.insert(diffs.begin(), {Operation::Equal, Text(prefix)});
  if (!suffix.empty()) diffs.push_back({Operation::Equal, Text(suffix)});
  diff_cleanupMerge(diffs);
  return diffs;
}

}  // namespace

Deadline DeadlineFor(const Settings& settings) {
  // Beyond a few years a limit is no limit, and the sum would overflow the clock.
  if (settings.DiffTimeout <= 0 || settings.DiffTimeout > 1e8) return Deadline::max();
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.DiffTimeout));
}

Diffs diff_main(const Settings& settings, TextView text1, TextView text2, bool checklines) {
  return mainImpl(settings, text1, text2, checklines, DeadlineFor(settings));
}

Diffs diff_main(const Settings& settings, TextView text1, TextView text2, bool checklines, Deadline deadline) {
  return mainImpl(settings, text1, text2, checklines, deadline);
}

std::size_t diff_commonPrefix(TextView text1, TextView text2) {
  return detail::MatchForward(text1.data(), text2.data(), std::min(text1.size(), text2.size()));
}

std::size_t diff_commonSuffix(TextView text1, TextView text2) {
  return detail::MatchBackward(text1.data() + text1.size(), text2.data() + text2.size(),
                               std::min(text1.size(), text2.size()));
}

std::size_t diff_commonOverlap(TextView text1, TextView text2) {
  const std::size_t length1 = text1.size(), length2 = text2.size();
  if (length1 == 0 || length2 == 0) return 0;
  // Cut both to the same length.
  if (length1 > length2) {
    text1 = text1.substr(length1 - length2);
  } else if (length1 < length2) {
    text2 = text2.substr(0, length1);
  }
  const std::size_t textLength = std::min(length1, length2);
  if (text1 == text2) return textLength;

  // Look for a single symbol of overlap first, then grow it one match at a time.
  std::size_t best = 0, length = 1;
  while (true) {
    const TextView pattern = text1.substr(textLength - std::min(length, textLength));
    const std::size_t found = detail::Find(text2, pattern);
    if (found == npos) return best;
    length += found;
    if (found == 0 || text1.substr(textLength - std::min(length, textLength)) == text2.substr(0, length)) {
      best = length;
      ++length;
    }
  }
}

std::optional<HalfMatch> diff_halfMatch(const Settings& settings, TextView text1, TextView text2) {
  // Without a time limit the caller wants the smallest diff, which this speed-up may miss.
  if (settings.DiffTimeout <= 0) return std::nullopt;
  const bool firstLonger = text1.size() > text2.size();
  const TextView longtext = firstLonger ? text1 : text2;
  const TextView shorttext = firstLonger ? text2 : text1;
  if (longtext.size() < 4 || shorttext.size() * 2 < longtext.size()) return std::nullopt;

  // Seeds at the second and at the third quarter of the longer text.
  const auto hm1 = halfMatchAt(longtext, shorttext, (longtext.size() + 3) / 4);
  const auto hm2 = halfMatchAt(longtext, shorttext, (longtext.size() + 1) / 2);
  HalfMatch hm;
  if (!hm1 && !hm2) return std::nullopt;
  if (!hm2) {
    hm = *hm1;
  } else if (!hm1) {
    hm = *hm2;
  } else {
    hm = hm1->common.size() > hm2->common.size() ? *hm1 : *hm2;
  }
  if (firstLonger) return hm;
  return HalfMatch{hm.text2A, hm.text2B, hm.text1A, hm.text1B, hm.common};
}

Diffs diff_bisect(const Settings& s, TextView text1, TextView text2, Deadline deadline) {
  using Index = std::ptrdiff_t;
  const auto length1 = static_cast<Index>(text1.size());
  const auto length2 = static_cast<Index>(text2.size());
  const char32_t* const t1 = text1.data();
  const char32_t* const t2 = text2.data();
  const Index maxD = (length1 + length2 + 1) / 2;
  const Index vOffset = maxD;
  const Index vLength = 2 * maxD;
  // Two spare slots keep the first step in bounds for the tiniest inputs.
  std::vector<Index> v1(static_cast<std::size_t>(vLength + 2), -1);
  std::vector<Index> v2(static_cast<std::size_t>(vLength + 2), -1);
  v1[vOffset + 1] = 0;
  v2[vOffset + 1] = 0;
  const Index delta = length1 - length2;
  // With an odd total the forward path meets the reverse path; otherwise the reverse meets the forward.
  const bool front = delta % 2 != 0;
  // Bounds of the diagonals still inside the edit graph.
  Index k1start = 0, k1end = 0, k2start = 0, k2end = 0;
  for (Index d = 0; d < maxD; ++d) {
    if (Clock::now() > deadline) break;

    // One step of the forward path.
    for (Index k1 = -d + k1start; k1 < d + 1 - k1end; k1 += 2) {
      const Index k1Offset = vOffset + k1;
      Index x1 = (k1 == -d || (k1 != d && v1[k1Offset - 1] < v1[k1Offset + 1])) ? v1[k1Offset + 1]
                                                                                : v1[k1Offset - 1] + 1;
      Index y1 = x1 - k1;
      if (x1 < length1 && y1 < length2 && y1 >= 0) {
        const Index run = static_cast<Index>(detail::MatchForward(
            t1 + x1, t2 + y1, static_cast<std::size_t>(std::min(length1 - x1, length2 - y1))));
        x1 += run;
        y1 += run;
      }
      v1[k1Offset] = x1;
      if (x1 > length1) {
        k1end += 2;  // ran off the right of the graph
      } else if (y1 > length2) {
        k1start += 2;  // ran off the bottom of the graph
      } else if (front) {
        const Index k2Offset = vOffset + delta - k1;
        if (k2Offset >= 0 && k2Offset < vLength && v2[k2Offset] != -1) {
          // Mirror x2 onto the top-left coordinate system.
          const Index x2 = length1 - v2[k2Offset];
          if (x1 >= x2) return bisectSplit(s, text1, text2, x1, y1, deadline);
        }
      }
    }

    // One step of the reverse path.
    for (Index k2 = -d + k2start; k2 < d + 1 - k2end; k2 += 2) {
      const Index k2Offset = vOffset + k2;
      Index x2 = (k2 == -d || (k2 != d && v2[k2Offset - 1] < v2[k2Offset + 1])) ? v2[k2Offset + 1]
                                                                                : v2[k2Offset - 1] + 1;
      Index y2 = x2 - k2;
      if (x2 < length1 && y2 < length2 && y2 >= 0) {
        const Index run = static_cast<Index>(detail::MatchBackward(
            t1 + (length1 - x2), t2 + (length2 - y2), static_cast<std::size_t>(std::min(length1 - x2, length2 - y2))));
        x2 += run;
        y2 += run;
      }
      v2[k2Offset] = x2;
      if (x2 > length1) {
        k2end += 2;  // ran off the left of the graph
      } else if (y2 > length2) {
        k2start += 2;  // ran off the top of the graph
      } else if (!front) {
        const Index k1Offset = vOffset + delta - k2;
        if (k1Offset >= 0 && k1Offset < vLength && v1[k1Offset] != -1) {
          const Index x1 = v1[k1Offset];
          const Index y1 = vOffset + x1 - k1Offset;
          if (x1 >= length1 - x2) return bisectSplit(s, text1, text2, x1, y1, deadline);
        }
      }
    }
  }
  // Out of time, or nothing in common at all.
  return {{Operation::Delete, Text(text1)}, {Operation::Insert, Text(text2)}};
}

Text diff_text1(const Diffs& diffs) {
  Text text;
  for (const Diff& d : diffs)
    if (d.operation != Operation::Insert) text += d.text;
  return text;
}

Text diff_text2(const Diffs& diffs) {
  Text text;
  for (const Diff& d : diffs)
    if (d.operation != Operation::Delete) text += d.text;
  return text;
}

std::size_t diff_levenshtein(const Diffs& diffs) {
  std::size_t levenshtein = 0, insertions = 0, deletions = 0;
  for (const Diff& d : diffs) {
    switch (d.operation) {
      case Operation::Insert:
        insertions += d.text.size();
        break;
      case Operation::Delete:
        deletions += d.text.size();
        break;
      case Operation::Equal:
        // A deletion and an insertion together are one substitution.
        levenshtein += std::max(insertions, deletions);
        insertions = deletions = 0;
        break;
    }
  }
  return levenshtein + std::max(insertions, deletions);
}

std::size_t diff_xIndex(const Diffs& diffs, std::size_t loc) {
  if (diffs.empty()) return loc;
  std::size_t chars1 = 0, chars2 = 0, lastChars1 = 0, lastChars2 = 0;
  std::size_t x = 0;
  for (; x < diffs.size(); ++x) {
    if (diffs[x].operation != Operation::Insert) chars1 += diffs[x].text.size();
    if (diffs[x].operation != Operation::Delete) chars2 += diffs[x].text.size();
    if (chars1 > loc) break;  // overshot the location
    lastChars1 = chars1;
    lastChars2 = chars2;
  }
  // Without an overshoot the last diff decides.
  if (x == diffs.size()) --x;
  // A location inside a deletion maps to where the deletion was.
  if (diffs[x].operation == Operation::Delete) return lastChars2;
  return lastChars2 + (loc - lastChars1);
}

}  // namespace dmp
