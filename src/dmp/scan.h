#pragma once
// Internal: fast comparisons and searches over symbol arrays, and a text made of
// two pieces (the text before and after a point of change) that can be searched
// without first gluing the pieces together.
#include <cstddef>
#include <algorithm>
#include <cstring>

#include "dmp/text.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace dmp::detail {

// The helpers work on symbols of one, two or four bytes: the diff runs on the
// narrowest width that holds both texts, which keeps its working set small.
template <class C>
using View = std::basic_string_view<C>;

#if defined(__SSE2__)
template <class C>
inline __m128i cmpEq(__m128i a, __m128i b) {
  if constexpr (sizeof(C) == 1) {
    return _mm_cmpeq_epi8(a, b);
  } else if constexpr (sizeof(C) == 2) {
    return _mm_cmpeq_epi16(a, b);
  } else {
    return _mm_cmpeq_epi32(a, b);
  }
}
template <class C>
inline __m128i splat(C c) {
  if constexpr (sizeof(C) == 1) {
    return _mm_set1_epi8(static_cast<char>(c));
  } else if constexpr (sizeof(C) == 2) {
    return _mm_set1_epi16(static_cast<short>(c));
  } else {
    return _mm_set1_epi32(static_cast<int>(c));
  }
}
template <class C>
inline __m128i load(const C* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}
// Byte mask (one bit per byte) of equal symbols.
template <class C>
inline unsigned eqMask(__m128i a, __m128i b) {
  return static_cast<unsigned>(_mm_movemask_epi8(cmpEq<C>(a, b)));
}
// The mask bits of one symbol lane.
template <class C>
inline unsigned laneBits(std::size_t lane) {
  return ((1u << sizeof(C)) - 1) << (lane * sizeof(C));
}
#endif

// Number of equal symbols at the start of a[0..n) and b[0..n).
template <class C>
inline std::size_t MatchForward(const C* a, const C* b, std::size_t n) {
  if (n == 0 || a[0] != b[0]) return 0;
  std::size_t i = 1;
#if defined(__SSE2__)
  constexpr std::size_t lanes = 16 / sizeof(C);
  for (; i + lanes <= n; i += lanes) {
    const unsigned mask = eqMask<C>(load(a + i), load(b + i));
    if (mask != 0xFFFF) return i + static_cast<std::size_t>(__builtin_ctz(~mask & 0xFFFF)) / sizeof(C);
  }
#endif
  while (i < n && a[i] == b[i]) ++i;
  return i;
}

// Number of equal symbols at the end of the n symbols before aEnd and bEnd.
template <class C>
inline std::size_t MatchBackward(const C* aEnd, const C* bEnd, std::size_t n) {
  if (n == 0 || aEnd[-1] != bEnd[-1]) return 0;
  std::size_t i = 1;
#if defined(__SSE2__)
  constexpr std::size_t lanes = 16 / sizeof(C);
  for (; i + lanes <= n; i += lanes) {
    const unsigned mask = eqMask<C>(load(aEnd - i - lanes), load(bEnd - i - lanes));
    if (mask != 0xFFFF) {
      const unsigned highest = 31u - static_cast<unsigned>(__builtin_clz(~mask & 0xFFFF));
      return i + (lanes - 1 - highest / sizeof(C));
    }
  }
#endif
  while (i < n && aEnd[-1 - static_cast<std::ptrdiff_t>(i)] == bEnd[-1 - static_cast<std::ptrdiff_t>(i)]) ++i;
  return i;
}

inline constexpr std::size_t npos = static_cast<std::size_t>(-1);

// Whether needle[1..m-1) matches at at + 1 (first and last symbols already known to match).
template <class C>
inline bool middleMatches(const C* at, View<C> needle) {
  const std::size_t m = needle.size();
  return m <= 2 || MatchForward(at + 1, needle.data() + 1, m - 2) == m - 2;
}

// First occurrence of needle in hay starting at or after from (as str.find).
// Candidates are positions where both the first and the last symbol of needle
// match, tested a register at a time: in configuration text the first symbol
// alone (a space, a quote) matches far too often.
template <class C>
inline std::size_t Find(View<C> hay, View<C> needle, std::size_t from = 0) {
  const std::size_t n = hay.size(), m = needle.size();
  if (from > n) return npos;
  if (m == 0) return from;
  if (m > n - from) return npos;
  const std::size_t last = n - m;  // last possible start
  const C* const h = hay.data();
  const C first = needle[0], final = needle[m - 1];
  std::size_t i = from;
#if defined(__SSE2__)
  constexpr std::size_t lanes = 16 / sizeof(C);
  const __m128i vFirst = splat(first), vFinal = splat(final);
  for (; i + lanes - 1 <= last; i += lanes) {
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(cmpEq<C>(load(h + i), vFirst), cmpEq<C>(load(h + i + m - 1), vFinal))));
    while (mask != 0) {
      const std::size_t lane = static_cast<std::size_t>(__builtin_ctz(mask)) / sizeof(C);
      if (middleMatches(h + i + lane, needle)) return i + lane;
      mask &= ~laneBits<C>(lane);
    }
  }
#endif
  for (; i <= last; ++i)
    if (h[i] == first && h[i + m - 1] == final && middleMatches(h + i, needle)) return i;
  return npos;
}

// Last occurrence of needle in hay that starts at or after from (as str.rfind(needle, from)).
template <class C>
inline std::size_t RFind(View<C> hay, View<C> needle, std::size_t from = 0) {
  const std::size_t n = hay.size(), m = needle.size();
  if (from > n) return npos;
  if (m == 0) return n;
  if (m > n - from) return npos;
  const C* const h = hay.data();
  const C first = needle[0], final = needle[m - 1];
  std::size_t end = n - m + 1;  // candidates below end are left
#if defined(__SSE2__)
  constexpr std::size_t lanes = 16 / sizeof(C);
  const __m128i vFirst = splat(first), vFinal = splat(final);
  for (; end >= from + lanes; end -= lanes) {
    const std::size_t i = end - lanes;
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_and_si128(cmpEq<C>(load(h + i), vFirst), cmpEq<C>(load(h + i + m - 1), vFinal))));
    while (mask != 0) {
      const std::size_t lane = (31u - static_cast<unsigned>(__builtin_clz(mask))) / sizeof(C);
      if (middleMatches(h + i + lane, needle)) return i + lane;
      mask &= ~laneBits<C>(lane);
    }
  }
#endif
  while (end-- > from)
    if (h[end] == first && h[end + m - 1] == final && middleMatches(h + end, needle)) return end;
  return npos;
}

inline std::size_t Find(TextView hay, TextView needle, std::size_t from = 0) { return Find<char32_t>(hay, needle, from); }
inline std::size_t RFind(TextView hay, TextView needle, std::size_t from = 0) { return RFind<char32_t>(hay, needle, from); }

// A text that is head followed by tail, read in place.
struct Spliced {
  TextView head;
  TextView tail;

  std::size_t size() const { return head.size() + tail.size(); }
  char32_t operator[](std::size_t i) const { return i < head.size() ? head[i] : tail[i - head.size()]; }

  // Appends the symbols [pos, pos + count) to out, cut to the text's end.
  void AppendTo(Text& out, std::size_t pos, std::size_t count) const {
    const std::size_t n = size();
    if (pos >= n) return;
    if (count > n - pos) count = n - pos;
    const std::size_t h = head.size();
    if (pos < h) {
      const std::size_t k = count < h - pos ? count : h - pos;
      out.append(head.data() + pos, k);
      pos += k, count -= k;
    }
    if (count > 0) out.append(tail.data() + (pos - h), count);
  }
  // The symbols [from, to) as a slice does it: both ends cut to the text.
  Text Slice(std::size_t from, std::size_t to) const {
    Text out;
    if (to > from) AppendTo(out, from, to - from);
    return out;
  }
  // Whether the symbols at pos are exactly s.
  bool Equals(std::size_t pos, TextView s) const {
    if (pos > size() || s.size() > size() - pos) return false;
    const std::size_t h = head.size();
    std::size_t k = 0;
    if (pos < h) {
      k = s.size() < h - pos ? s.size() : h - pos;
      if (MatchForward(head.data() + pos, s.data(), k) != k) return false;
    }
    const std::size_t rest = s.size() - k;
    return rest == 0 || MatchForward(tail.data() + (pos + k - h), s.data() + k, rest) == rest;
  }

  std::size_t Find(TextView pattern, std::size_t from = 0) const {
    const std::size_t n = size(), m = pattern.size(), h = head.size();
    if (from > n) return npos;
    if (m == 0) return from;
    if (from < h) {
      const std::size_t r = detail::Find(head, pattern, from);
      if (r != npos) return r;
    }
    // Occurrences that begin in head and end in tail.
    for (std::size_t s = std::max(from, h >= m ? h - m + 1 : 0); s < h; ++s)
      if (Equals(s, pattern)) return s;
    const std::size_t r = detail::Find(tail, pattern, from > h ? from - h : 0);
    return r == npos ? npos : h + r;
  }

  std::size_t RFind(TextView pattern, std::size_t from = 0) const {
    const std::size_t n = size(), m = pattern.size(), h = head.size();
    if (from > n) return npos;
    if (m == 0) return n;
    const std::size_t r = detail::RFind(tail, pattern, from > h ? from - h : 0);
    if (r != npos) return h + r;
    const std::size_t low = std::max(from, h >= m ? h - m + 1 : 0);
    for (std::size_t s = h; s-- > low;)
      if (Equals(s, pattern)) return s;
    return from < h ? detail::RFind(head, pattern, from) : npos;
  }
};

}  // namespace dmp::detail
