#include "dmp/diff.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

#include "dmp/diff_internal.h"
#include "dmp/scan.h"

namespace dmp {

namespace {

using detail::Edit;
using detail::Edits;
using detail::npos;
using detail::View;

void append(Edits& to, const Edits& more) { to.insert(to.end(), more.begin(), more.end()); }

template <class C>
Edits mainImpl(const Settings& s, View<C> text1, View<C> text2, bool checklines, Deadline deadline);

// All symbol values of text or-ed together: at most 0xFF (0xFFFF) exactly when
// every symbol is.
char32_t symbolBits(TextView text) {
  std::size_t i = 0;
  char32_t all = 0;
#if defined(__SSE2__)
  __m128i acc = _mm_setzero_si128();
  for (; i + 4 <= text.size(); i += 4) acc = _mm_or_si128(acc, detail::load(text.data() + i));
  alignas(16) std::uint32_t lanes[4];
  _mm_store_si128(reinterpret_cast<__m128i*>(lanes), acc);
  all = lanes[0] | lanes[1] | lanes[2] | lanes[3];
#endif
  for (; i < text.size(); ++i) all |= text[i];
  return all;
}

// The text with each symbol in a narrower type that holds all of them.
template <class C>
std::basic_string<C> narrow(TextView text) {
  std::basic_string<C> out(text.size(), C{});
  std::size_t i = 0;
#if defined(__SSE2__)
  const char32_t* p = text.data();
  C* o = out.data();
  if constexpr (sizeof(C) == 1) {
    for (; i + 16 <= text.size(); i += 16) {
      const __m128i lo = _mm_packs_epi32(detail::load(p + i), detail::load(p + i + 4));
      const __m128i hi = _mm_packs_epi32(detail::load(p + i + 8), detail::load(p + i + 12));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_packus_epi16(lo, hi));
    }
  } else {
    // Signed packing, shifted into its range and back.
    const __m128i bias32 = _mm_set1_epi32(0x8000);
    const __m128i bias16 = _mm_set1_epi16(static_cast<short>(0x8000));
    for (; i + 8 <= text.size(); i += 8) {
      const __m128i packed = _mm_packs_epi32(_mm_sub_epi32(detail::load(p + i), bias32),
                                             _mm_sub_epi32(detail::load(p + i + 4), bias32));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(o + i), _mm_xor_si128(packed, bias16));
    }
  }
#endif
  for (; i < text.size(); ++i) out[i] = static_cast<C>(text[i]);
  return out;
}

// Runs f on the two texts narrowed to the smallest symbol width that holds
// them both. Symbols keep their values, so the result is the same; the texts
// of the typical configuration file take a quarter of the memory.
template <class F>
Edits withNarrowest(TextView text1, TextView text2, F f) {
  const char32_t all = symbolBits(text1) | symbolBits(text2);
  if (all <= 0xFF) {
    const std::u8string a = narrow<char8_t>(text1), b = narrow<char8_t>(text2);
    return f(std::u8string_view(a), std::u8string_view(b));
  }
  if (all <= 0xFFFF) {
    const std::u16string a = narrow<char16_t>(text1), b = narrow<char16_t>(text2);
    return f(std::u16string_view(a), std::u16string_view(b));
  }
  return f(text1, text2);
}

template <class C>
struct HalfMatchOf {
  View<C> text1A, text1B, text2A, text2B, common;
};

// The best common part found when the longer text's quarter starting at i is
// looked for in the shorter one.
template <class C>
std::optional<HalfMatchOf<C>> halfMatchAt(View<C> longtext, View<C> shorttext, std::size_t i) {
  const View<C> seed = longtext.substr(i, longtext.size() / 4);
  HalfMatchOf<C> best{};
  std::size_t bestLength = 0;
  for (std::size_t j = detail::Find(shorttext, seed); j != npos; j = detail::Find(shorttext, seed, j + 1)) {
    const std::size_t prefixLength =
        detail::MatchForward(longtext.data() + i, shorttext.data() + j, std::min(longtext.size() - i, shorttext.size() - j));
    const std::size_t suffixLength = detail::MatchBackward(longtext.data() + i, shorttext.data() + j, std::min(i, j));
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

template <class C>
std::optional<HalfMatchOf<C>> halfMatch(const Settings& settings, View<C> text1, View<C> text2) {
  // Without a time limit the caller wants the smallest diff, which this speed-up may miss.
  if (settings.DiffTimeout <= 0) return std::nullopt;
  const bool firstLonger = text1.size() > text2.size();
  const View<C> longtext = firstLonger ? text1 : text2;
  const View<C> shorttext = firstLonger ? text2 : text1;
  if (longtext.size() < 4 || shorttext.size() * 2 < longtext.size()) return std::nullopt;

  // Seeds at the second and at the third quarter of the longer text.
  const auto hm1 = halfMatchAt(longtext, shorttext, (longtext.size() + 3) / 4);
  const auto hm2 = halfMatchAt(longtext, shorttext, (longtext.size() + 1) / 2);
  HalfMatchOf<C> hm;
  if (!hm1 && !hm2) return std::nullopt;
  if (!hm2) {
    hm = *hm1;
  } else if (!hm1) {
    hm = *hm2;
  } else {
    hm = hm1->common.size() > hm2->common.size() ? *hm1 : *hm2;
  }
  if (firstLonger) return hm;
  return HalfMatchOf<C>{hm.text2A, hm.text2B, hm.text1A, hm.text1B, hm.common};
}

// The furthest x reached on each diagonal of one direction of the bisection,
// indexed like the reference's array over the whole edit graph. Only the
// diagonals the search has come near are stored: a search usually ends long
// before it spans the graph, and an array over all of it on every recursive
// call would cost more than the search itself.
class Frontier {
 public:
  using Index = std::ptrdiff_t;
  Frontier(Index offset, Index length) : offset_(offset), length_(length) {
    grow(std::min<Index>(offset + 1, 64));
    v_[static_cast<std::size_t>(offset_ + 1 - base_)] = 0;
  }
  // Makes every diagonal within d + 1 of the centre addressable.
  void Reach(Index d) {
    if (d + 1 > reach_) grow(std::max(2 * reach_, d + 1));
  }
  Index& operator[](Index i) { return v_[static_cast<std::size_t>(i - base_)]; }
  // The value at i, -1 where the search has not been (or outside the graph).
  Index At(Index i) const {
    if (i < 0 || i >= length_ || i < offset_ - reach_ || i > offset_ + reach_) return -1;
    return v_[static_cast<std::size_t>(i - base_)];
  }

 private:
  void grow(Index reach) {
    std::vector<Index> bigger(static_cast<std::size_t>(2 * reach + 1), -1);
    if (!v_.empty()) std::copy(v_.begin(), v_.end(), bigger.begin() + (reach - reach_));
    v_.swap(bigger);
    reach_ = reach;
    base_ = offset_ - reach_;
  }
  std::vector<Index> v_;
  Index offset_, length_;
  Index reach_ = 0;  // diagonals offset_ - reach_ .. offset_ + reach_ are stored
  Index base_ = 0;   // the diagonal stored first
};

// Myers' middle snake: where the forward and reverse paths meet, or nothing
// when the deadline passes (or the texts have nothing in common).
template <class C>
bool middleSnake(View<C> text1, View<C> text2, Deadline deadline, std::ptrdiff_t& x, std::ptrdiff_t& y) {
  using Index = std::ptrdiff_t;
  const auto length1 = static_cast<Index>(text1.size());
  const auto length2 = static_cast<Index>(text2.size());
  const C* const t1 = text1.data();
  const C* const t2 = text2.data();
  const Index maxD = (length1 + length2 + 1) / 2;
  const Index vOffset = maxD;
  const Index vLength = 2 * maxD;
  Frontier v1(vOffset, vLength), v2(vOffset, vLength);
  const Index delta = length1 - length2;
  // With an odd total the forward path meets the reverse path; otherwise the reverse meets the forward.
  const bool front = delta % 2 != 0;
  // Bounds of the diagonals still inside the edit graph.
  Index k1start = 0, k1end = 0, k2start = 0, k2end = 0;
  for (Index d = 0; d < maxD; ++d) {
    if (Clock::now() > deadline) break;
    v1.Reach(d);
    v2.Reach(d);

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
        const Index reverse = v2.At(vOffset + delta - k1);
        // Mirror the reverse x onto the top-left coordinate system.
        if (reverse != -1 && x1 >= length1 - reverse) {
          x = x1, y = y1;
          return true;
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
        const Index x1 = v1.At(k1Offset);
        if (x1 != -1 && x1 >= length1 - x2) {
          x = x1, y = vOffset + x1 - k1Offset;
          return true;
        }
      }
    }
  }
  return false;
}

template <class C>
Edits bisect(const Settings& s, View<C> text1, View<C> text2, Deadline deadline) {
  std::ptrdiff_t x, y;
  // The search's arrays are gone before the halves are diffed.
  if (middleSnake(text1, text2, deadline, x, y)) {
    const auto ux = static_cast<std::size_t>(x), uy = static_cast<std::size_t>(y);
    Edits edits = mainImpl(s, text1.substr(0, ux), text2.substr(0, uy), false, deadline);
    append(edits, mainImpl(s, text1.substr(ux), text2.substr(uy), false, deadline));
    return edits;
  }
  // Out of time, or nothing in common at all.
  return {{Operation::Delete, text1.size()}, {Operation::Insert, text2.size()}};
}

// Line mode: every distinct line becomes one symbol, the symbol texts are
// diffed, and replaced blocks are diffed again symbol by symbol.
template <class C>
struct LineEncoding {
  std::vector<View<C>> lines{View<C>()};
  std::unordered_map<View<C>, std::size_t> index;

  Text munge(View<C> text, std::size_t maxLines) {
    Text chars;
    std::ptrdiff_t lineStart = 0, lineEnd = -1;
    const auto n = static_cast<std::ptrdiff_t>(text.size());
    while (lineEnd < n - 1) {
      const std::size_t nl = text.find(C('\n'), static_cast<std::size_t>(lineStart));
      lineEnd = nl == View<C>::npos ? n - 1 : static_cast<std::ptrdiff_t>(nl);
      View<C> line = text.substr(static_cast<std::size_t>(lineStart), static_cast<std::size_t>(lineEnd + 1 - lineStart));
      const auto it = index.find(line);
      if (it != index.end()) {
        chars.push_back(static_cast<char32_t>(it->second));
      } else {
        if (lines.size() == maxLines) {
          line = text.substr(static_cast<std::size_t>(lineStart));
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

Edits diffEdits(const Settings& s, TextView text1, TextView text2, bool checklines, Deadline deadline) {
  return detail::DiffEdits(s, text1, text2, checklines, deadline);
}

template <class C>
Edits lineMode(const Settings& s, View<C> text1, View<C> text2, Deadline deadline) {
  LineEncoding<C> enc;
  const Text chars1 = enc.munge(text1, 666666);
  const Text chars2 = enc.munge(text2, 1114111);
  Diffs diffs = detail::Materialize(diffEdits(s, chars1, chars2, false, deadline), chars1, chars2);
  for (Diff& d : diffs) {
    Text t;
    for (const char32_t c : d.text)
      for (const C symbol : enc.lines[c]) t.push_back(static_cast<char32_t>(symbol));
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
          const Diffs sub =
              detail::Materialize(diffEdits(s, textDelete, textInsert, false, deadline), textDelete, textInsert);
          const std::size_t at = pointer - countDelete - countInsert;
          diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(at), diffs.begin() + static_cast<std::ptrdiff_t>(pointer));
          diffs.insert(diffs.begin() + static_cast<std::ptrdiff_t>(at), sub.begin(), sub.end());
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
  return detail::EditsOf(diffs);
}

template <class C>
Edits compute(const Settings& s, View<C> text1, View<C> text2, bool checklines, Deadline deadline) {
  if (text1.empty()) return {{Operation::Insert, text2.size()}};
  if (text2.empty()) return {{Operation::Delete, text1.size()}};

  const bool firstLonger = text1.size() > text2.size();
  const View<C> longtext = firstLonger ? text1 : text2;
  const View<C> shorttext = firstLonger ? text2 : text1;
  if (const std::size_t i = detail::Find(longtext, shorttext); i != npos) {
    // The shorter text lies inside the longer one.
    const Operation op = firstLonger ? Operation::Delete : Operation::Insert;
    return {{op, i}, {Operation::Equal, shorttext.size()}, {op, longtext.size() - i - shorttext.size()}};
  }
  if (shorttext.size() == 1) {
    // After the test above the single symbol cannot be an equality.
    return {{Operation::Delete, text1.size()}, {Operation::Insert, text2.size()}};
  }

  if (const auto hm = halfMatch(s, text1, text2)) {
    Edits edits = mainImpl(s, hm->text1A, hm->text2A, checklines, deadline);
    edits.push_back({Operation::Equal, hm->common.size()});
    append(edits, mainImpl(s, hm->text1B, hm->text2B, checklines, deadline));
    return edits;
  }

  if (checklines && text1.size() > 100 && text2.size() > 100) return lineMode(s, text1, text2, deadline);
  return bisect(s, text1, text2, deadline);
}

template <class C>
Edits mainImpl(const Settings& s, View<C> text1, View<C> text2, bool checklines, Deadline deadline) {
  if (text1 == text2) {
    if (text1.empty()) return {};
    return {{Operation::Equal, text1.size()}};
  }
  const View<C> whole1 = text1, whole2 = text2;

  const std::size_t prefixLength = detail::MatchForward(text1.data(), text2.data(), std::min(text1.size(), text2.size()));
  text1.remove_prefix(prefixLength);
  text2.remove_prefix(prefixLength);

  const std::size_t suffixLength = detail::MatchBackward(text1.data() + text1.size(), text2.data() + text2.size(),
                                                         std::min(text1.size(), text2.size()));
  text1.remove_suffix(suffixLength);
  text2.remove_suffix(suffixLength);

  Edits middle = compute(s, text1, text2, checklines, deadline);
  Edits edits;
  edits.reserve(middle.size() + 2);
  if (prefixLength != 0) edits.push_back({Operation::Equal, prefixLength});
  append(edits, middle);
  if (suffixLength != 0) edits.push_back({Operation::Equal, suffixLength});
  detail::CleanupMerge(edits, whole1, whole2);
  return edits;
}

}  // namespace

Edits detail::DiffEdits(const Settings& s, TextView text1, TextView text2, bool checklines, Deadline deadline) {
  return withNarrowest(text1, text2, [&](auto a, auto b) { return mainImpl(s, a, b, checklines, deadline); });
}

Deadline DeadlineFor(const Settings& settings) {
  // Beyond a few years a limit is no limit, and the sum would overflow the clock.
  if (settings.DiffTimeout <= 0 || settings.DiffTimeout > 1e8) return Deadline::max();
  return Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(settings.DiffTimeout));
}

Diffs diff_main(const Settings& settings, TextView text1, TextView text2, bool checklines) {
  return diff_main(settings, text1, text2, checklines, DeadlineFor(settings));
}

Diffs diff_main(const Settings& settings, TextView text1, TextView text2, bool checklines, Deadline deadline) {
  return detail::Materialize(diffEdits(settings, text1, text2, checklines, deadline), text1, text2);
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
  const auto hm = halfMatch<char32_t>(settings, text1, text2);
  if (!hm) return std::nullopt;
  return HalfMatch{hm->text1A, hm->text1B, hm->text2A, hm->text2B, hm->common};
}

Diffs diff_bisect(const Settings& s, TextView text1, TextView text2, Deadline deadline) {
  return detail::Materialize(
      withNarrowest(text1, text2, [&](auto a, auto b) { return bisect(s, a, b, deadline); }), text1, text2);
}

Text diff_text1(const Diffs& diffs) {
  Text text;
  std::size_t size = 0;
  for (const Diff& d : diffs)
    if (d.operation != Operation::Insert) size += d.text.size();
  text.reserve(size);
  for (const Diff& d : diffs)
    if (d.operation != Operation::Insert) text += d.text;
  return text;
}

Text diff_text2(const Diffs& diffs) {
  Text text;
  std::size_t size = 0;
  for (const Diff& d : diffs)
    if (d.operation != Operation::Delete) size += d.text.size();
  text.reserve(size);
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
