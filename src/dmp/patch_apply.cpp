#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>

#include "dmp/match_internal.h"
#include "dmp/patch.h"
#include "dmp/patch_internal.h"
#include "dmp/scan.h"
#include "dmp/text_internal.h"

namespace dmp {

namespace {

using detail::Spliced;

void checkSettings(const Settings& s) {
  if (s.MatchMaxBits < 1 || s.MatchMaxBits > 64) throw std::invalid_argument("MatchMaxBits must be between 1 and 64");
  // With less room the splitting of long patches could not make progress.
  if (s.PatchMargin < 1 || 2 * s.PatchMargin >= s.MatchMaxBits)
    throw std::invalid_argument("PatchMargin must be at least 1 and less than half of MatchMaxBits");
}

// The text being patched, with a gap at the last change: patches apply from
// front to back, so each change moves only the text between it and the last.
class GapBuffer {
 public:
  // padding, then textLength symbols written by fill, then padding again.
  template <class Fill>
  GapBuffer(TextView padding, std::size_t textLength, Fill fill) {
    const std::size_t n = textLength + 2 * padding.size();
    const std::size_t gap = std::max<std::size_t>(64, n / 8);
    buf_.reset(new char32_t[n + gap]);  // written before it is read
    capacity_ = n + gap;
    char32_t* p = buf_.get();
    std::copy(padding.begin(), padding.end(), p);
    fill(p + padding.size());
    std::copy(padding.begin(), padding.end(), p + padding.size() + textLength);
    gapStart_ = n;
    gapEnd_ = n + gap;
  }

  std::size_t size() const { return capacity_ - (gapEnd_ - gapStart_); }
  Spliced View() const {
    return {TextView(buf_.get(), gapStart_), TextView(buf_.get() + gapEnd_, capacity_ - gapEnd_)};
  }

  // Replaces [pos, pos + count) by ins, both ends cut to the text as a slice does.
  void Replace(std::size_t pos, std::size_t count, TextView ins) {
    pos = std::min(pos, size());
    count = std::min(count, size() - pos);
    moveGapTo(pos);
    gapEnd_ += count;
    if (ins.size() > gapEnd_ - gapStart_) grow(ins.size());
    std::copy(ins.begin(), ins.end(), buf_.get() + gapStart_);
    gapStart_ += ins.size();
  }

 private:
  void moveGapTo(std::size_t pos) {
    char32_t* p = buf_.get();
    if (pos < gapStart_) {
      const std::size_t k = gapStart_ - pos;
      std::memmove(p + gapEnd_ - k, p + pos, k * sizeof(char32_t));
      gapStart_ = pos;
      gapEnd_ -= k;
    } else if (pos > gapStart_) {
      const std::size_t k = pos - gapStart_;
      std::memmove(p + gapStart_, p + gapEnd_, k * sizeof(char32_t));
      gapStart_ += k;
      gapEnd_ += k;
    }
  }
  void grow(std::size_t need) {
    const std::size_t tail = capacity_ - gapEnd_;
    const std::size_t gap = need + std::max<std::size_t>(64, size() / 8);
    std::unique_ptr<char32_t[]> bigger(new char32_t[gapStart_ + gap + tail]);
    std::copy(buf_.get(), buf_.get() + gapStart_, bigger.get());
    std::copy(buf_.get() + gapEnd_, buf_.get() + capacity_, bigger.get() + gapStart_ + gap);
    buf_.swap(bigger);
    capacity_ = gapStart_ + gap + tail;
    gapEnd_ = gapStart_ + gap;
  }

  std::unique_ptr<char32_t[]> buf_;
  std::size_t capacity_ = 0;
  std::size_t gapStart_ = 0;
  std::size_t gapEnd_ = 0;
};

// The last n symbols of the destination text of diffs.
Text text2Tail(const Diffs& diffs, std::size_t n) {
  Text out;
  for (auto it = diffs.rbegin(); it != diffs.rend() && out.size() < n; ++it) {
    if (it->operation == Operation::Delete) continue;
    const std::size_t take = std::min(n - out.size(), it->text.size());
    out.insert(0, it->text, it->text.size() - take, take);
  }
  return out;
}

// The first n symbols of the source text of diffs[from..], the first of them read from offset on.
Text text1Head(const Diffs& diffs, std::size_t from, std::size_t offset, std::size_t n) {
  Text out;
  for (std::size_t i = from; i < diffs.size() && out.size() < n; ++i, offset = 0) {
    if (diffs[i].operation == Operation::Insert) continue;
    const TextView t = TextView(diffs[i].text).substr(std::min(offset, diffs[i].text.size()));
    out.append(t.substr(0, n - out.size()));
  }
  return out;
}

}  // namespace

Text patch_addPadding(const Settings& settings, Patches& patches) {
  const std::int64_t paddingLength = std::max(settings.PatchMargin, 0);
  Text nullPadding;
  for (std::int64_t x = 1; x <= paddingLength; ++x) nullPadding.push_back(static_cast<char32_t>(x));
  if (patches.empty()) return nullPadding;

  // Everything moves right by the padding.
  for (Patch& patch : patches) {
    patch.start1 += paddingLength;
    patch.start2 += paddingLength;
  }

  // The first patch gets the padding as leading context.
  Patch& first = patches.front();
  if (first.diffs.empty() || first.diffs.front().operation != Operation::Equal) {
    first.diffs.insert(first.diffs.begin(), {Operation::Equal, nullPadding});
    first.start1 -= paddingLength;  // now 0
    first.start2 -= paddingLength;
    first.length1 += paddingLength;
    first.length2 += paddingLength;
  } else if (paddingLength > static_cast<std::int64_t>(first.diffs.front().text.size())) {
    Text& context = first.diffs.front().text;
    const auto extraLength = paddingLength - static_cast<std::int64_t>(context.size());
    context.insert(0, nullPadding, context.size(), static_cast<std::size_t>(extraLength));
    first.start1 -= extraLength;
    first.start2 -= extraLength;
    first.length1 += extraLength;
    first.length2 += extraLength;
  }

  // The last patch gets it as trailing context.
  Patch& last = patches.back();
  if (last.diffs.empty() || last.diffs.back().operation != Operation::Equal) {
    last.diffs.push_back({Operation::Equal, nullPadding});
    last.length1 += paddingLength;
    last.length2 += paddingLength;
  } else if (paddingLength > static_cast<std::int64_t>(last.diffs.back().text.size())) {
    Text& context = last.diffs.back().text;
    const auto extraLength = paddingLength - static_cast<std::int64_t>(context.size());
    context.append(nullPadding, 0, static_cast<std::size_t>(extraLength));
    last.length1 += extraLength;
    last.length2 += extraLength;
  }
  return nullPadding;
}

void patch_splitMax(const Settings& settings, Patches& patches) {
  checkSettings(settings);
  const std::int64_t patchSize = settings.MatchMaxBits;
  const std::int64_t margin = settings.PatchMargin;
  // As in the reference port, the positions examined are those the list had at
  // the start, although splitting inserts pieces in front of later patches.
  const std::size_t count = patches.size();
  for (std::size_t examined = 0; examined < count && examined < patches.size(); ++examined) {
    if (patches[examined].length1 <= patchSize) continue;
    Patch bigpatch = std::move(patches[examined]);
    patches.erase(patches.begin() + static_cast<std::ptrdiff_t>(examined));
    std::size_t insertAt = examined;
    std::int64_t start1 = bigpatch.start1;
    std::int64_t start2 = bigpatch.start2;
    Text precontext;
    // The unused rest of bigpatch: diffs[front..], the first of them from frontOffset on.
    std::size_t front = 0, frontOffset = 0;
    const Diffs& big = bigpatch.diffs;
    while (front < big.size()) {
      Patch patch;
      bool empty = true;
      const auto preLength = static_cast<std::int64_t>(precontext.size());
      patch.start1 = start1 - preLength;
      patch.start2 = start2 - preLength;
      if (!precontext.empty()) {
        patch.length1 = patch.length2 = preLength;
        patch.diffs.push_back({Operation::Equal, precontext});
      }
      while (front < big.size() && patch.length1 < patchSize - margin) {
        const Operation type = big[front].operation;
        const TextView diffText = TextView(big[front].text).substr(frontOffset);
        const auto length = static_cast<std::int64_t>(diffText.size());
        if (type == Operation::Insert) {
          // Insertions are harmless: take them whole.
          patch.length2 += length;
          start2 += length;
          patch.diffs.push_back({type, Text(diffText)});
          ++front, frontOffset = 0;
          empty = false;
        } else if (type == Operation::Delete && patch.diffs.size() == 1 &&
                   patch.diffs.front().operation == Operation::Equal && length > 2 * patchSize) {
          // A large deletion: let it pass in one chunk.
          patch.length1 += length;
          start1 += length;
          empty = false;
          patch.diffs.push_back({type, Text(diffText)});
          ++front, frontOffset = 0;
        } else {
          // A deletion or equality: take as much as fits.
          const TextView piece = diffText.substr(0, static_cast<std::size_t>(patchSize - patch.length1 - margin));
          const auto pieceLength = static_cast<std::int64_t>(piece.size());
          patch.length1 += pieceLength;
          start1 += pieceLength;
          if (type == Operation::Equal) {
            patch.length2 += pieceLength;
            start2 += pieceLength;
          } else {
            empty = false;
          }
          patch.diffs.push_back({type, Text(piece)});
          if (piece.size() == diffText.size()) {
            ++front, frontOffset = 0;
          } else {
            frontOffset += piece.size();
          }
        }
      }
      // Context for the next piece, and after this one.
      precontext = text2Tail(patch.diffs, static_cast<std::size_t>(margin));
      const Text postcontext = text1Head(big, front, frontOffset, static_cast<std::size_t>(margin));
      if (!postcontext.empty()) {
        const auto postLength = static_cast<std::int64_t>(postcontext.size());
        patch.length1 += postLength;
        patch.length2 += postLength;
        if (!patch.diffs.empty() && patch.diffs.back().operation == Operation::Equal) {
          patch.diffs.back().text += postcontext;
        } else {
          patch.diffs.push_back({Operation::Equal, postcontext});
        }
      }
      if (!empty) patches.insert(patches.begin() + static_cast<std::ptrdiff_t>(insertAt++), std::move(patch));
    }
  }
}

namespace {

struct Outcome {
  GapBuffer buf;
  std::vector<bool> results;
  std::size_t padding;
  // The patched text without the padding, as head and tail pieces.
  detail::Spliced Result() const {
    const std::size_t size = buf.size();
    const std::size_t to = size > padding ? size - padding : 0;
    const std::size_t from = std::min(padding, to);
    const detail::Spliced all = buf.View();
    const std::size_t h = all.head.size();
    const TextView head = from < h ? all.head.substr(from, std::min(to, h) - from) : TextView();
    const TextView tail = to > h ? all.tail.substr(std::max(from, h) - h, to - std::max(from, h)) : TextView();
    return {head, tail};
  }
};

// Applies the patches to the textLength symbols that fill writes.
template <class Fill>
Outcome applyPatches(const Settings& settings, const Patches& input, std::size_t textLength, Fill fill) {
  checkSettings(settings);
  // Work on a copy: padding and splitting change the patches.
  Patches patches = input;
  const dmp::Text nullPadding = patch_addPadding(settings, patches);
  Outcome out{GapBuffer(nullPadding, textLength, fill), {}, nullPadding.size()};
  GapBuffer& buf = out.buf;
  std::vector<bool>& results = out.results;
  patch_splitMax(settings, patches);
  const std::int64_t maxBits = settings.MatchMaxBits;
  // Offset between where the patches expect their text and where it was found:
  // the patches were made against a text that may since have grown or shrunk.
  std::int64_t delta = 0;
  results.reserve(patches.size());
  for (const Patch& patch : patches) {
    const std::int64_t expectedLoc = patch.start2 + delta;
    const dmp::Text text1 = diff_text1(patch.diffs);
    const auto length1 = static_cast<std::int64_t>(text1.size());
    const Spliced view = buf.View();
    std::int64_t startLoc;
    std::int64_t endLoc = -1;
    if (length1 > maxBits) {
      // Too long for the matcher: match its start and end, which must come in that order.
      startLoc = detail::MatchMain(settings, view, TextView(text1).substr(0, maxBits), expectedLoc);
      if (startLoc != -1) {
        endLoc = detail::MatchMain(settings, view, TextView(text1).substr(text1.size() - maxBits),
                                   expectedLoc + length1 - maxBits);
        if (endLoc == -1 || startLoc >= endLoc) startLoc = -1;  // cannot apply
      }
    } else {
      startLoc = detail::MatchMain(settings, view, text1, expectedLoc);
    }
    if (startLoc == -1) {
      results.push_back(false);
      // Later patches expect the text without this one's change.
      delta -= patch.length2 - patch.length1;
      continue;
    }
    results.push_back(true);
    delta = startLoc - expectedLoc;
    const auto from = static_cast<std::size_t>(startLoc);
    const std::size_t to =
        std::min(view.size(), static_cast<std::size_t>(endLoc == -1 ? startLoc + length1 : endLoc + maxBits));
    if (to >= from && to - from == text1.size() && view.Equals(from, text1)) {
      // The text is as expected: put the patch's result in its place.
      buf.Replace(from, text1.size(), diff_text2(patch.diffs));
      continue;
    }
    // Not quite as expected: diff the expected text against what is there and
    // carry each edit over to the corresponding place.
    const dmp::Text found = view.Slice(from, to);
    Diffs diffs = diff_main(settings, text1, found, false);
    if (length1 > maxBits && static_cast<double>(diff_levenshtein(diffs)) / static_cast<double>(length1) >
                                 settings.PatchDeleteThreshold) {
      // The end points match but what lies between differs too much.
      results.back() = false;
      continue;
    }
    diff_cleanupSemanticLossless(diffs);
    std::size_t index1 = 0, index2 = 0;
    for (const Diff& d : patch.diffs) {
      if (d.operation != Operation::Equal) index2 = diff_xIndex(diffs, index1);
      if (d.operation == Operation::Insert) {
        buf.Replace(from + index2, 0, d.text);
      } else if (d.operation == Operation::Delete) {
        const std::size_t endIndex = diff_xIndex(diffs, index1 + d.text.size());
        buf.Replace(from + index2, endIndex > index2 ? endIndex - index2 : 0, {});
      }
      if (d.operation != Operation::Delete) index1 += d.text.size();
    }
  }
  return out;
}

}  // namespace

ApplyResult patch_apply(const Settings& settings, const Patches& patches, TextView text) {
  if (patches.empty()) return {Text(text), {}};
  Outcome out = applyPatches(settings, patches, text.size(), [&](char32_t* p) { std::copy(text.begin(), text.end(), p); });
  const detail::Spliced result = out.Result();
  Text merged;
  merged.reserve(result.size());
  merged.append(result.head).append(result.tail);
  return {std::move(merged), std::move(out.results)};
}

namespace detail {

EncodedApplyResult ApplyEncoded(const Settings& settings, const Patches& patches, std::string_view text,
                                Encoding encoding) {
  if (encoding == Encoding::Utf8 && !IsValidUtf8(text)) throw std::invalid_argument("text is not valid UTF-8");
  if (patches.empty()) return {std::string(text), {}};
  // Decoded straight into the buffer the patches work on, and encoded straight from it.
  Outcome out = applyPatches(settings, patches, DecodedLength(text, encoding),
                             [&](char32_t* p) { DecodeInto(text, encoding, p); });
  const Spliced result = out.Result();
  std::string merged;
  merged.reserve(text.size() + text.size() / 8);
  AppendEncoded(merged, result.head, encoding);
  AppendEncoded(merged, result.tail, encoding);
  return {std::move(merged), std::move(out.results)};
}

}  // namespace detail

}  // namespace dmp
