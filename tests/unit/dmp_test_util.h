#pragma once
// Shorthands for the diff-match-patch unit tests.
#include <ostream>
#include <string>

#include "dmp/dmp.h"

namespace dmptest {

inline dmp::Text T(const std::string& utf8) { return dmp::FromUtf8(utf8); }
inline std::string S(dmp::TextView text) { return dmp::ToUtf8(text); }
inline dmp::Diff Del(const std::string& s) { return {dmp::Operation::Delete, T(s)}; }
inline dmp::Diff Ins(const std::string& s) { return {dmp::Operation::Insert, T(s)}; }
inline dmp::Diff Eq(const std::string& s) { return {dmp::Operation::Equal, T(s)}; }

// Readable form of a diff list for failure messages: -[del] +[ins] =[eq].
inline std::string Show(const dmp::Diffs& diffs) {
  std::string out;
  for (const auto& d : diffs)
    out += (d.operation == dmp::Operation::Delete ? "-[" : d.operation == dmp::Operation::Insert ? "+[" : "=[") +
           S(d.text) + "] ";
  return out;
}

}  // namespace dmptest
