#pragma once
// Internal: a text made of many pieces read in place, for the context search of
// patch making. The text a patch's context comes from is the destination up to
// that patch followed by the rest of the source; its pieces are the diff texts
// and a tail of the source, so nothing is copied.
#include <algorithm>
#include <vector>

#include "dmp/scan.h"

namespace dmp::detail {

class Pieces {
 public:
  // Adds a piece at the end of the head; views must outlive this object.
  void Append(TextView piece) {
    if (piece.empty()) return;
    pieces_.push_back(piece);
    starts_.push_back(headSize_);
    headSize_ += piece.size();
  }
  // The text made of the first count pieces followed by tail.
  struct Snapshot {
    std::size_t count = 0;
    TextView tail;
  };
  Snapshot Take(TextView tail) const { return {pieces_.size(), tail}; }

  std::size_t Size(const Snapshot& s) const { return startOf(s, s.count) + s.tail.size(); }

  // The symbols [from, to), both cut to the text.
  Text Slice(const Snapshot& s, std::size_t from, std::size_t to) const {
    Text out;
    to = std::min(to, Size(s));
    if (from >= to) return out;
    out.reserve(to - from);
    for (std::size_t i = pieceAt(s, from); i <= s.count && from < to; ++i) {
      const TextView p = piece(s, i);
      const std::size_t start = startOf(s, i);
      const std::size_t lo = from - start, hi = std::min(to - start, p.size());
      out.append(p.substr(lo, hi - lo));
      from = start + hi;
    }
    return out;
  }

  // Whether pattern occurs at least twice (its first and last occurrence differ).
  bool OccursTwice(const Snapshot& s, TextView pattern) const {
    if (pattern.empty()) return Size(s) > 0;
    const std::size_t first = find(s, pattern, 0);
    return first != npos && find(s, pattern, first + 1) != npos;
  }

 private:
  // Piece i of a snapshot: a head piece, or the tail for i == count.
  TextView piece(const Snapshot& s, std::size_t i) const { return i < s.count ? pieces_[i] : s.tail; }
  std::size_t startOf(const Snapshot& s, std::size_t i) const { return i < s.count ? starts_[i] : headSize(s); }
  std::size_t headSize(const Snapshot& s) const {
    return s.count == 0 ? 0 : starts_[s.count - 1] + pieces_[s.count - 1].size();
  }
  // The piece holding position pos (the tail when pos is past the head).
  std::size_t pieceAt(const Snapshot& s, std::size_t pos) const {
    const auto end = starts_.begin() + static_cast<std::ptrdiff_t>(s.count);
    const auto it = std::upper_bound(starts_.begin(), end, pos);
    if (it == end && pos >= headSize(s)) return s.count;
    return static_cast<std::size_t>(it - starts_.begin()) - 1;
  }
  // Whether pattern is at piece i, offset off, running on into later pieces.
  bool matchesAt(const Snapshot& s, std::size_t i, std::size_t off, TextView pattern) const {
    while (!pattern.empty()) {
      if (i > s.count) return false;
      const TextView p = piece(s, i).substr(off);
      const std::size_t k = std::min(p.size(), pattern.size());
      if (MatchForward(p.data(), pattern.data(), k) != k) return false;
      pattern.remove_prefix(k);
      ++i, off = 0;
    }
    return true;
  }
  // First occurrence of pattern at or after from: piece by piece, those inside
  // a piece first, then those that begin in it and run on into the next ones.
  std::size_t find(const Snapshot& s, TextView pattern, std::size_t from) const {
    const std::size_t m = pattern.size();
    if (from >= Size(s)) return npos;
    for (std::size_t i = pieceAt(s, from); i <= s.count; ++i) {
      const TextView p = piece(s, i);
      const std::size_t start = startOf(s, i);
      const std::size_t local = from > start ? from - start : 0;
      const std::size_t inside = Find(p, pattern, local);
      if (inside != npos) return start + inside;
      for (std::size_t off = std::max(local, p.size() >= m ? p.size() - m + 1 : 0); off < p.size(); ++off)
        if (matchesAt(s, i, off, pattern)) return start + off;
    }
    return npos;
  }

  std::vector<TextView> pieces_;
  std::vector<std::size_t> starts_;
  std::size_t headSize_ = 0;
};

}  // namespace dmp::detail
