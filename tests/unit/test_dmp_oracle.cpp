// Compares the module with the reference Python port on generated cases: the
// same inputs and settings must give byte-identical patch text, and applying it
// to the user's text the same result and the same per-hunk outcomes.
// ORVEX_DMP_SEED=<n> replays one seed, ORVEX_DMP_CASE=<i> one case of it,
// ORVEX_DMP_CASES=<n> sets the number of cases per seed.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "dmp/dmp.h"

namespace {

// The interpreter is found only at this fixed path. If it is absent, the status check below fails
// the seed.
const char* kPython = "/usr/bin/python3";

// A status of -1 means popen failed. Otherwise status holds what pclose returned, and only 0
// counts as a clean run.
struct Oracle {
  int status = -1;
  std::string out;
};

// Runs the oracle script found under ORVEX_SOURCE_DIR, passing the seed and the case count as
// arguments. It collects all of its standard output before closing the pipe.
Oracle runOracle(unsigned long seed, int count) {
  const std::string cmd = std::string(kPython) + " " + ORVEX_SOURCE_DIR + "/tests/dmp-oracle/oracle.py " +
                          std::to_string(seed) + " " + std::to_string(count);
  Oracle o;
  FILE* p = popen(cmd.c_str(), "r");
  if (p == nullptr) return o;
  char buf[65536];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) o.out.append(buf, n);
  o.status = pclose(p);
  return o;
}

// Reads the "name length\n" + bytes + "\n" records of the oracle.
class Records {
 public:
  // Only a reference to s is kept, so the string must outlive the reader. In the test it is the
  // oracle output, which lives for the whole loop.
  explicit Records(const std::string& s) : s_(s) {}
  // Each record is "name length\n", then length bytes, then one more byte. For example, "old
  // 3\nabc\n" gives sp = 3 and nl = 5, so name is "old", data is "abc" and pos_ moves to 5 + 1 + 3
  // + 1 = 10. The explicit length lets data hold spaces and newlines. A record whose bytes run
  // past the end returns false, while a non-numeric length makes std::stoul throw.
  bool Next(std::string& name, std::string& data) {
    const std::size_t sp = s_.find(' ', pos_), nl = s_.find('\n', pos_);
    if (sp == std::string::npos || nl == std::string::npos || sp > nl) return false;
    name = s_.substr(pos_, sp - pos_);
    const std::size_t len = std::stoul(s_.substr(sp + 1, nl - sp - 1));
    if (nl + 1 + len + 1 > s_.size()) return false;
    data = s_.substr(nl + 1, len);
    pos_ = nl + 1 + len + 1;
    return true;
  }

 private:
  const std::string& s_;
  std::size_t pos_ = 0;
};

// The last word of a case header picks the settings. "merge" and "merge-nolimit" use exact
// matching, and "merge-nolimit" also drops the diff time limit. Every other name keeps the
// defaults but with a 100 s limit.
dmp::Settings settingsNamed(const std::string& name) {
  dmp::Settings s;
  s.DiffTimeout = 100.0;
  if (name == "merge" || name == "merge-nolimit") {
    s.MatchThreshold = 0.0;
    s.MatchDistance = 0;
    s.PatchDeleteThreshold = 0.0;
  }
  if (name == "merge-nolimit") s.DiffTimeout = 0.0;
  return s;
}

// Turns the per-hunk outcomes into a string of '1's and '0's, the form of the reference's
// "results" record.
std::string bits(const std::vector<bool>& v) {
  std::string s;
  for (const bool b : v) s.push_back(b ? '1' : '0');
  return s;
}

// An unset or empty variable gives the fallback. Any other value goes through std::stoul, which
// throws if it is not a number.
unsigned long envNumber(const char* name, unsigned long fallback) {
  const char* v = std::getenv(name);
  return v != nullptr && *v != '\0' ? std::stoul(v) : fallback;
}

}  // namespace

TEST(DmpOracle, SameAsReference) {
  std::vector<unsigned long> seeds = {20240611, 7, 424242};
  if (std::getenv("ORVEX_DMP_SEED") != nullptr) seeds = {envNumber("ORVEX_DMP_SEED", 0)};
  // The fallback converts back to -1 here, which the onlyCase >= 0 check below treats as no
  // filter.
  const long onlyCase = static_cast<long>(envNumber("ORVEX_DMP_CASE", static_cast<unsigned long>(-1)));
  const int count = static_cast<int>(envNumber("ORVEX_DMP_CASES", 150));
  int failures = 0;
  for (const unsigned long seed : seeds) {
    const Oracle o = runOracle(seed, count);
    ASSERT_EQ(o.status, 0) << "the reference (" << kPython
                           << " with module diff_match_patch, package python3-diff-match-patch) could not run; seed "
                           << seed;
    Records rec(o.out);
    std::map<std::string, std::string> c;
    std::string name, data;
    int cases = 0;
    bool ended = false;
    // c keeps the keys of earlier cases, and each record overwrites its own key. "patch2" is the
    // record that completes a case.
    while (rec.Next(name, data)) {
      if (name == "end") {
        ended = true;
        break;
      }
      c[name] = data;
      if (name != "patch2") continue;
      // A whole case has been read.
      ++cases;
      const std::string head = c["case"];
      // The header starts with the case index. It may contain " bytes " to choose byte encoding,
      // and its last word names the settings.
      const long index = std::stol(head);
      // The case is counted before this filter, so the count check below still passes when only
      // one case is replayed.
      if (onlyCase >= 0 && index != onlyCase) continue;
      const std::string replay =
          "seed " + std::to_string(seed) + " case " + head + " (replay: ORVEX_DMP_SEED=" + std::to_string(seed) +
          " ORVEX_DMP_CASE=" + std::to_string(index) + ")";
      const dmp::Encoding enc = head.find(" bytes ") != std::string::npos ? dmp::Encoding::Bytes : dmp::Encoding::Utf8;
      const dmp::Settings s = settingsNamed(head.substr(head.rfind(' ') + 1));
      // The encoding detection must pick the same encoding for the three texts as the reference
      // did.
      ASSERT_EQ(dmp::EncodingFor({c["old"], c["updated"], c["modified"]}), enc) << replay;

      const dmp::Text old = dmp::Decode(c["old"], enc);
      const dmp::Text updated = dmp::Decode(c["updated"], enc);
      // Check one: the patch text built from diff_main of old and updated.
      const std::string patchText = dmp::patch_toText(dmp::patch_make(s, old, dmp::diff_main(s, old, updated)), enc);
      bool ok = true;
      if (patchText != c["patch"]) {
        ADD_FAILURE() << "patch text differs, " << replay << "\nours:\n" << patchText << "\nreference:\n" << c["patch"];
        ok = false;
      }
      // Check two: the reference patch must parse and print back byte for byte.
      const dmp::Patches parsed = dmp::patch_fromText(c["patch"], enc);
      if (dmp::patch_toText(parsed, enc) != c["patch"]) {
        ADD_FAILURE() << "patch text does not round-trip, " << replay;
        ok = false;
      }
      // Check three: the parsed reference patch applied to the user's text must give the same
      // merged text and the same outcome for each hunk.
      const dmp::ApplyResult applied = dmp::patch_apply(s, parsed, dmp::Decode(c["modified"], enc));
      if (dmp::Encode(applied.text, enc) != c["merged"] || bits(applied.applied) != c["results"]) {
        ADD_FAILURE() << "patch application differs, " << replay << "\nresults ours " << bits(applied.applied)
                      << " reference " << c["results"] << "\nours:\n"
                      << dmp::Encode(applied.text, enc) << "\nreference:\n"
                      << c["merged"];
        ok = false;
      }
      // Check four: the overload that takes the two texts directly.
      const std::string twoText = dmp::patch_toText(dmp::patch_make(s, old, updated), enc);
      if (twoText != c["patch2"]) {
        ADD_FAILURE() << "two-text patch differs, " << replay << "\nours:\n" << twoText << "\nreference:\n"
                      << c["patch2"];
        ok = false;
      }
      // A case counts once however many of its checks failed. FAIL returns from the test, so
      // checking stops after five failing cases.
      if (!ok && ++failures >= 5) FAIL() << "stopping after 5 failing cases";
    }
    // The "end" record must be present, so output that was cut short is caught even if it happens
    // to end on a whole record.
    ASSERT_TRUE(ended) << "reference output ended early after " << cases << " cases; seed " << seed;
    ASSERT_EQ(cases, count) << "seed " << seed;
  }
}
