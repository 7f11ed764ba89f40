#include <algorithm>

#include "dmp/char_classes.h"
#include "dmp/diff.h"
#include "dmp/diff_internal.h"
#include "dmp/scan.h"

namespace dmp {

namespace {

bool isLineBreak(char32_t c) { return c == U'\r' || c == U'\n'; }

// The three texts around one single edit, read as one string: first equality,
// the edit and second equality, without copying them.
class Window {
 public:
  Window(TextView a, TextView b, TextView c) : a_(a), b_(b), c_(c) {}
  std::size_t size() const { return a_.size() + b_.size() + c_.size(); }
  char32_t operator[](std::size_t i) const {
    if (i < a_.size()) return a_[i];
    i -= a_.size();
    if (i < b_.size()) return b_[i];
    return c_[i - b_.size()];
  }
  Text Slice(std::size_t from, std::size_t to) const {
    Text out;
    out.reserve(to - from);
    append(out, a_, from, to, 0);
    append(out, b_, from, to, a_.size());
    append(out, c_, from, to, a_.size() + b_.size());
    return out;
  }

 private:
  static void append(Text& out, TextView part, std::size_t from, std::size_t to, std::size_t base) {
    const std::size_t lo = std::max(from, base), hi = std::min(to, base + part.size());
    if (lo < hi) out.append(part.substr(lo - base, hi - lo));
  }
  TextView a_, b_, c_;
};

// How well a boundary between [oneFrom, at) and [at, twoTo) of w falls on a
// logical boundary: 6 (best) to 0 (worst).
int boundaryScore(const Window& w, std::size_t oneFrom, std::size_t at, std::size_t twoTo) {
  if (oneFrom == at || at == twoTo) return 6;  // edges are the best
  const char32_t char1 = w[at - 1];
  const char32_t char2 = w[at];
  const bool nonAlphaNumeric1 = !detail::IsAlnum(char1);
  const bool nonAlphaNumeric2 = !detail::IsAlnum(char2);
  const bool whitespace1 = nonAlphaNumeric1 && detail::IsSpace(char1);
  const bool whitespace2 = nonAlphaNumeric2 && detail::IsSpace(char2);
  const bool lineBreak1 = whitespace1 && isLineBreak(char1);
  const bool lineBreak2 = whitespace2 && isLineBreak(char2);
  // A blank line: the first part ends with "\n\n" or "\n\r\n", the second starts with "\r?\n\r?\n".
  bool blankLine1 = false, blankLine2 = false;
  if (lineBreak1 && at - oneFrom >= 2 && char1 == U'\n') {
    blankLine1 = w[at - 2] == U'\n' || (at - oneFrom >= 3 && w[at - 2] == U'\r' && w[at - 3] == U'\n');
  }
  if (lineBreak2) {
    std::size_t i = at;
    if (i < twoTo && w[i] == U'\r') ++i;
    if (i < twoTo && w[i] == U'\n') {
      ++i;
      if (i < twoTo && w[i] == U'\r') ++i;
      blankLine2 = i < twoTo && w[i] == U'\n';
    }
  }
  if (blankLine1 || blankLine2) return 5;
  if (lineBreak1 || lineBreak2) return 4;
  if (nonAlphaNumeric1 && !whitespace1 && whitespace2) return 3;  // end of a sentence
  if (whitespace1 || whitespace2) return 2;
  if (nonAlphaNumeric1 || nonAlphaNumeric2) return 1;
  return 0;
}

}  // namespace

namespace detail {

namespace {

std::size_t sourceLength(const Edit& e) { return e.operation == Operation::Insert ? 0 : e.length; }
std::size_t destinationLength(const Edit& e) { return e.operation == Operation::Delete ? 0 : e.length; }

}  // namespace

template <class C>
void CleanupMerge(Edits& edits, std::basic_string_view<C> text1, std::basic_string_view<C> text2) {
  // First pass: gather each run of edits, factor out what its deletion and
  // insertion share at both ends, and merge neighbouring equalities. The list is
  // rebuilt front to back, so long lists cost no shifting.
  Edits out;
  out.reserve(edits.size() + 1);
  std::size_t countDelete = 0, countInsert = 0, lengthDelete = 0, lengthInsert = 0;
  std::size_t pos1 = 0, pos2 = 0;  // where the current run starts in text1 and text2
  edits.push_back({Operation::Equal, 0});  // closes the last run
  for (const Edit& e : edits) {
    if (e.operation == Operation::Insert) {
      ++countInsert;
      lengthInsert += e.length;
      continue;
    }
    if (e.operation == Operation::Delete) {
      ++countDelete;
      lengthDelete += e.length;
      continue;
    }
    std::size_t equal = e.length;
    if (countDelete + countInsert > 1) {
      if (countDelete != 0 && countInsert != 0) {
        std::size_t del1 = pos1, ins2 = pos2, delLength = lengthDelete, insLength = lengthInsert;
        std::size_t common = MatchForward(text2.data() + ins2, text1.data() + del1, std::min(insLength, delLength));
        if (common != 0) {
          if (!out.empty()) {
            out.back().length += common;  // the equality before the run
          } else {
            out.push_back({Operation::Equal, common});
          }
          del1 += common, ins2 += common, delLength -= common, insLength -= common;
        }
        common = MatchBackward(text2.data() + ins2 + insLength, text1.data() + del1 + delLength,
                               std::min(insLength, delLength));
        if (common != 0) {
          equal += common;
          delLength -= common, insLength -= common;
        }
        if (delLength != 0) out.push_back({Operation::Delete, delLength});
        if (insLength != 0) out.push_back({Operation::Insert, insLength});
      } else if (countDelete != 0) {
        out.push_back({Operation::Delete, lengthDelete});
      } else {
        out.push_back({Operation::Insert, lengthInsert});
      }
      out.push_back({Operation::Equal, equal});
    } else if (countDelete + countInsert == 1) {
      out.push_back(countDelete != 0 ? Edit{Operation::Delete, lengthDelete} : Edit{Operation::Insert, lengthInsert});
      out.push_back({Operation::Equal, equal});
    } else if (!out.empty() && out.back().operation == Operation::Equal) {
      out.back().length += equal;
    } else {
      out.push_back({Operation::Equal, equal});
    }
    pos1 += lengthDelete + e.length;
    pos2 += lengthInsert + e.length;
    countDelete = countInsert = lengthDelete = lengthInsert = 0;
  }
  edits.pop_back();
  if (!out.empty() && out.back().length == 0) out.pop_back();  // the closing equality, unless it took text

  // Second pass: a single edit between two equalities may slide over one of
  // them (A<ins>BA</ins>C -> <ins>AB</ins>AC), which removes that equality.
  const std::size_t n = out.size();
  bool changes = false;
  edits.clear();
  if (n > 0) edits.push_back(out[0]);
  std::size_t back1 = 0, back2 = 0;  // where edits.back() starts in text1 and text2
  std::size_t i = 1;
  while (i + 1 < n) {
    const Edit prev = edits.back(), cur = out[i], next = out[i + 1];
    const std::size_t cur1 = back1 + sourceLength(prev), cur2 = back2 + destinationLength(prev);
    if (prev.operation == Operation::Equal && next.operation == Operation::Equal) {
      const std::basic_string_view<C> curText =
          cur.operation == Operation::Insert ? text2.substr(cur2, cur.length) : text1.substr(cur1, cur.length);
      if (curText.ends_with(text1.substr(back1, prev.length))) {
        // Slide the edit left; the equality before it goes.
        edits.back() = cur;
        edits.push_back({Operation::Equal, next.length + prev.length});
        back1 += sourceLength(cur), back2 += destinationLength(cur);
        i += 2;
        changes = true;
        continue;
      }
      const std::size_t next1 = cur1 + sourceLength(cur);
      if (curText.starts_with(text1.substr(next1, next.length))) {
        // Slide the edit right; the equality after it goes.
        edits.back().length += next.length;
        back1 += edits.back().length, back2 += edits.back().length;
        edits.push_back(cur);
        i += 2;
        changes = true;
        continue;
      }
    }
    edits.push_back(cur);
    back1 = cur1, back2 = cur2;
    ++i;
  }
  for (; i < n; ++i) edits.push_back(out[i]);
  // A slide may leave edits next to each other again.
  if (changes) CleanupMerge(edits, text1, text2);
}

template void CleanupMerge<char8_t>(Edits&, std::u8string_view, std::u8string_view);
template void CleanupMerge<char16_t>(Edits&, std::u16string_view, std::u16string_view);
template void CleanupMerge<char32_t>(Edits&, std::u32string_view, std::u32string_view);

Diffs Materialize(const Edits& edits, TextView text1, TextView text2) {
  Diffs diffs;
  diffs.reserve(edits.size());
  std::size_t pos1 = 0, pos2 = 0;
  for (const Edit& e : edits) {
    const TextView text =
        e.operation == Operation::Insert ? text2.substr(std::min(pos2, text2.size()), e.length)
                                         : text1.substr(std::min(pos1, text1.size()), e.length);
    diffs.push_back({e.operation, Text(text)});
    pos1 += sourceLength(e);
    pos2 += destinationLength(e);
  }
  return diffs;
}

Edits EditsOf(const Diffs& diffs) {
  Edits edits;
  edits.reserve(diffs.size());
  for (const Diff& d : diffs) edits.push_back({d.operation, d.text.size()});
  return edits;
}

}  // namespace detail

void diff_cleanupMerge(Diffs& diffs) {
  const Text text1 = diff_text1(diffs), text2 = diff_text2(diffs);
  detail::Edits edits = detail::EditsOf(diffs);
  detail::CleanupMerge<char32_t>(edits, text1, text2);
  diffs = detail::Materialize(edits, text1, text2);
}

void diff_cleanupSemantic(Diffs& diffs) {
  bool changes = false;
  std::vector<std::ptrdiff_t> equalities;  // indices of the equalities seen
  bool haveLastEquality = false;           // whether diffs[equalities.back()] is a candidate
  std::size_t lastEqualityLength = 0;
  // Edit lengths before and after the last equality.
  std::size_t insertions1 = 0, deletions1 = 0, insertions2 = 0, deletions2 = 0;
  std::ptrdiff_t pointer = 0;
  while (pointer < static_cast<std::ptrdiff_t>(diffs.size())) {
    if (diffs[pointer].operation == Operation::Equal) {
      equalities.push_back(pointer);
      insertions1 = insertions2, insertions2 = 0;
      deletions1 = deletions2, deletions2 = 0;
      lastEqualityLength = diffs[pointer].text.size();
      haveLastEquality = lastEqualityLength != 0;
    } else {
      (diffs[pointer].operation == Operation::Insert ? insertions2 : deletions2) += diffs[pointer].text.size();
      // An equality no longer than the edits on both of its sides goes.
      if (haveLastEquality && lastEqualityLength <= std::max(insertions1, deletions1) &&
          lastEqualityLength <= std::max(insertions2, deletions2)) {
        const std::ptrdiff_t at = equalities.back();
        Text equality = diffs[at].text;
        diffs[at].operation = Operation::Insert;
        diffs.insert(diffs.begin() + at, {Operation::Delete, std::move(equality)});
        equalities.pop_back();  // the equality just removed
        if (!equalities.empty()) equalities.pop_back();  // the one before it must be looked at again
        pointer = equalities.empty() ? -1 : equalities.back();
        insertions1 = deletions1 = insertions2 = deletions2 = 0;
        haveLastEquality = false;
        changes = true;
      }
    }
    ++pointer;
  }
  if (changes) diff_cleanupMerge(diffs);
  diff_cleanupSemanticLossless(diffs);

  // Where a deletion and an insertion overlap (<del>abcxxx</del><ins>xxxdef</ins>),
  // keep the overlap as an equality when it is at least half of either edit.
  std::size_t p = 1;
  while (p < diffs.size()) {
    if (diffs[p - 1].operation == Operation::Delete && diffs[p].operation == Operation::Insert) {
      const Text deletion = diffs[p - 1].text;
      const Text insertion = diffs[p].text;
      const std::size_t overlap1 = diff_commonOverlap(deletion, insertion);
      const std::size_t overlap2 = diff_commonOverlap(insertion, deletion);
      if (overlap1 >= overlap2) {
        if (overlap1 * 2 >= deletion.size() || overlap1 * 2 >= insertion.size()) {
          diffs.insert(diffs.begin() + p, {Operation::Equal, insertion.substr(0, overlap1)});
          diffs[p - 1].text = deletion.substr(0, deletion.size() - overlap1);
          diffs[p + 1].text = insertion.substr(overlap1);
          ++p;
        }
      } else if (overlap2 * 2 >= deletion.size() || overlap2 * 2 >= insertion.size()) {
        // Reversed overlap: the insertion comes first.
        diffs.insert(diffs.begin() + p, {Operation::Equal, deletion.substr(0, overlap2)});
        diffs[p - 1] = {Operation::Insert, insertion.substr(0, insertion.size() - overlap2)};
        diffs[p + 1] = {Operation::Delete, deletion.substr(overlap2)};
        ++p;
      }
      ++p;
    }
    ++p;
  }
}

void diff_cleanupSemanticLossless(Diffs& diffs) {
  std::size_t pointer = 1;
  // Every single edit between two equalities.
  while (pointer + 1 < diffs.size()) {
    if (diffs[pointer - 1].operation == Operation::Equal && diffs[pointer + 1].operation == Operation::Equal) {
      const Window w(diffs[pointer - 1].text, diffs[pointer].text, diffs[pointer + 1].text);
      const std::size_t length1 = diffs[pointer - 1].text.size();
      const std::size_t editLength = diffs[pointer].text.size();
      const std::size_t total = w.size();
      // Slide the edit as far left as it goes, then step it right and keep the best-scoring place.
      std::size_t at = length1 - diff_commonSuffix(diffs[pointer - 1].text, diffs[pointer].text);
      std::size_t bestAt = at;
      int bestScore = boundaryScore(w, 0, at, at + editLength) + boundaryScore(w, at, at + editLength, total);
      while (editLength != 0 && at + editLength < total && w[at] == w[at + editLength]) {
        ++at;
        const int score = boundaryScore(w, 0, at, at + editLength) + boundaryScore(w, at, at + editLength, total);
        // Ties go right, away from the start of the text.
        if (score >= bestScore) {
          bestScore = score;
          bestAt = at;
        }
      }
      if (bestAt != length1) {
        // The best place differs from the current one.
        Text equality1 = w.Slice(0, bestAt);
        Text edit = w.Slice(bestAt, bestAt + editLength);
        Text equality2 = w.Slice(bestAt + editLength, total);
        if (!equality1.empty()) {
          diffs[pointer - 1].text = std::move(equality1);
        } else {
          diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(pointer - 1));
          --pointer;
        }
        diffs[pointer].text = std::move(edit);
        if (!equality2.empty()) {
          diffs[pointer + 1].text = std::move(equality2);
        } else {
          diffs.erase(diffs.begin() + static_cast<std::ptrdiff_t>(pointer + 1));
          --pointer;
        }
      }
    }
    ++pointer;
  }
}

void diff_cleanupEfficiency(const Settings& settings, Diffs& diffs) {
  bool changes = false;
  std::vector<std::ptrdiff_t> equalities;  // indices of the equalities seen
  bool haveLastEquality = false;           // whether diffs[equalities.back()] is a candidate
  std::size_t lastEqualityLength = 0;
  // Whether an insertion or deletion stands before or after the last equality.
  bool preIns = false, preDel = false, postIns = false, postDel = false;
  std::ptrdiff_t pointer = 0;
  const double editCost = settings.DiffEditCost;
  while (pointer < static_cast<std::ptrdiff_t>(diffs.size())) {
    if (diffs[pointer].operation == Operation::Equal) {
      if (static_cast<double>(diffs[pointer].text.size()) < editCost && (postIns || postDel)) {
        // A candidate.
        equalities.push_back(pointer);
        preIns = postIns;
        preDel = postDel;
        lastEqualityLength = diffs[pointer].text.size();
        haveLastEquality = lastEqualityLength != 0;
      } else {
        // Not a candidate, and none before it can be either.
        equalities.clear();
        haveLastEquality = false;
      }
      postIns = postDel = false;
    } else {
      (diffs[pointer].operation == Operation::Delete ? postDel : postIns) = true;
      // Five kinds of short equality go:
      // <ins>A</ins><del>B</del>XY<ins>C</ins><del>D</del>, and with three of the four edits,
      // <ins>A</ins>X<ins>C</ins><del>D</del>, <ins>A</ins><del>B</del>X<ins>C</ins>,
      // <del>A</del>X<ins>C</ins><del>D</del>, <ins>A</ins><del>B</del>X<del>C</del>.
      const int around = int(preIns) + int(preDel) + int(postIns) + int(postDel);
      if (haveLastEquality && ((preIns && preDel && postIns && postDel) ||
                               (static_cast<double>(lastEqualityLength) < editCost / 2 && around == 3))) {
        const std::ptrdiff_t at = equalities.back();
        Text equality = diffs[at].text;
        diffs[at].operation = Operation::Insert;
        diffs.insert(diffs.begin() + at, {Operation::Delete, std::move(equality)});
        equalities.pop_back();  // the equality just removed
        haveLastEquality = false;
        if (preIns && preDel) {
          // No change can reach back past this point.
          postIns = postDel = true;
          equalities.clear();
        } else {
          if (!equalities.empty()) equalities.pop_back();  // the one before it must be looked at again
          pointer = equalities.empty() ? -1 : equalities.back();
          postIns = postDel = false;
        }
        changes = true;
      }
    }
    ++pointer;
  }
  if (changes) diff_cleanupMerge(diffs);
}

}  // namespace dmp
