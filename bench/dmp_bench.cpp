// Three-way text merge of a large configuration file: patch from the old to the
// updated vendor text, applied to the user's copy, as the merge does it.
//
//   bench-dmp_bench [benchmark flags]        time it (inputs built in memory, or
//                                            read from $DMP_BENCH_INPUTS)
//   bench-dmp_bench --write-inputs DIR [KB]  write old.xml, updated.xml, modified.xml
//   bench-dmp_bench --runs DIR TIMEOUT N     N timed create + apply runs on DIR's inputs
//                                            after one warm-up; prints median and minimum
//                                            wall and CPU milliseconds and the hunks
//                                            applied; writes patch.cpp.txt, merged.cpp.xml
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dmp/dmp.h"

namespace {

// The three texts of a merge. old is the common base, updated is the vendor's new text, and
// modified is the user's copy of old. Patches go from old to updated and are applied to modified.
struct Inputs {
  std::string old, updated, modified;
};

// A server configuration in XML of about kb kilobytes.
std::vector<std::string> makeXml(std::mt19937& rng, std::size_t kb) {
  // Both tables have eight entries, which the rng() % 8 picks below rely on.
  static const char* names[] = {"connector", "listener", "datasource", "realm", "valve", "cache", "queue", "logger"};
  static const char* keys[] = {"port", "host", "timeout", "maxThreads", "path", "user", "level", "size"};
  std::vector<std::string> lines = {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<server name=\"Orvex Server\">"};
  std::size_t bytes = 0;
  // Blocks are added until the counted bytes reach kb * 1024, so the text ends a little over the
  // requested size. The block number keeps every id unique.
  for (int block = 0; bytes < kb * 1024; ++block) {
    const std::string name = names[rng() % 8];
    lines.push_back("  <" + name + " id=\"" + name + "-" + std::to_string(block) + "\">");
    const int n = 3 + static_cast<int>(rng() % 6);
    for (int i = 0; i < n; ++i) {
      const std::string key = keys[rng() % 8];
      lines.push_back("    <property name=\"" + key + "\" value=\"" + std::to_string(rng() % 100000) + "\"/>");
    }
    // Block 0 and every seventh block after it get an extra comment line.
    if (block % 7 == 0) lines.push_back("    <!-- Gr\xc3\xbc\xc3\x9f" "e aus M\xc3\xbcnchen: tuned for block " + std::to_string(block) + " -->");
    lines.push_back("  </" + name + ">");
    // Adds the length plus one newline of the last n + 2 lines to the running size. With n = 3,
    // that is the last five lines.
    for (std::size_t i = lines.size() - static_cast<std::size_t>(n) - 2; i < lines.size(); ++i) bytes += lines[i].size() + 1;
  }
  lines.push_back("</server>");
  return lines;
}

// Each line, the last included, ends in a newline. An empty list gives an empty string.
std::string join(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\n";
  return out;
}

// 20 scattered vendor changes; 5 user changes of the same length (a digit of a
// value), well away from them, so that every hunk applies at its place.
Inputs makeInputs(std::size_t kb) {
  // A fixed seed makes the inputs the same for every benchmark and for the files written with
  // --write-inputs.
  std::mt19937 rng(20240611);
  const std::vector<std::string> old = makeXml(rng, kb);
  std::vector<std::string> updated = old, modified = old;
  std::vector<std::size_t> vendorLines;
  const std::size_t stride = old.size() / 20;
  for (int e = 0; e < 20; ++e) {
    // The change lands 5 to 5 + stride / 2 - 1 lines into its twentieth of the text. With 1000
    // lines, stride is 50 and change 2 falls on a line from 105 to 129. The modulo needs at least
    // 40 lines, so that stride / 2 is not zero.
    const std::size_t i = static_cast<std::size_t>(e) * stride + 5 + rng() % (stride / 2);
    vendorLines.push_back(i);
    // e % 4 cycles through four kinds of change, five of each.
    switch (e % 4) {
      case 0:  // a changed value
        updated[i] = "    <property name=\"timeout\" value=\"" + std::to_string(rng() % 1000) + "\"/>";
        break;
      case 1:  // a new setting
        // The embedded newline makes this entry two lines once joined, while the indices of
        // updated stay those of old.
        updated[i] += "\n    <property name=\"secure\" value=\"true\"/>";
        break;
      case 2:  // a removed line
        updated[i] = "";
        break;
      case 3:  // a reworded comment
        updated[i] = "    <!-- changed by the vendor, see release notes " + std::to_string(e) + " -->";
        break;
    }
  }
  for (int u = 0; u < 5; ++u) {
    std::size_t i = static_cast<std::size_t>(u) * (old.size() / 5) + old.size() / 10;
    // Moves down until the line has a value attribute and lies more than three lines from every
    // vendor change. modified still has old's numbering, so vendorLines indexes it directly.
    while (true) {
      bool far = modified[i].find("value=\"") != std::string::npos;
      for (const std::size_t v : vendorLines) far = far && (i + 3 < v || i > v + 3);
      if (far) break;
      ++i;
    }
    const std::size_t at = modified[i].find("value=\"") + 7;
    // Raises the value's first digit by one, with 9 becoming 1. The character stays a digit and
    // the line keeps its length.
    modified[i][at] = modified[i][at] == '9' ? '1' : static_cast<char>(modified[i][at] + 1);
  }
  // Removed lines leave no empty line behind.
  std::string u = join(updated);
  // Each pass removes one newline of the first pair and searches again from the start, so runs of
  // removed lines also collapse to a single newline.
  for (std::size_t p; (p = u.find("\n\n")) != std::string::npos;) u.erase(p, 1);
  return {join(old), u, join(modified)};
}

std::string readFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void writeFile(const std::string& path, const std::string& data) {
  std::ofstream(path, std::ios::binary) << data;
}

Inputs loadInputs() {
  // A file missing under the directory reads as an empty text.
  if (const char* dir = std::getenv("DMP_BENCH_INPUTS")) {
    const std::string d = dir;
    return {readFile(d + "/old.xml"), readFile(d + "/updated.xml"), readFile(d + "/modified.xml")};
  }
  return makeInputs(200);
}

// The settings of the merge.
dmp::Settings mergeSettings(double timeout) {
  dmp::Settings s;
  s.DiffTimeout = timeout;
  s.MatchThreshold = 0.0;
  s.MatchDistance = 0;
  s.PatchDeleteThreshold = 0.0;
  return s;
}

double timeoutFromEnv() {
  const char* t = std::getenv("DMP_BENCH_TIMEOUT");
  // Falls back to a one-second diff limit. A value atof cannot read gives 0, which lifts the
  // limit.
  return t != nullptr ? std::atof(t) : 1.0;
}

void BM_CreatePatch(benchmark::State& state) {
  const Inputs in = loadInputs();
  const dmp::Settings s = mergeSettings(timeoutFromEnv());
  for (auto _ : state) benchmark::DoNotOptimize(dmp::MakeTextPatch(s, in.old, in.updated, dmp::Encoding::Utf8));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.old.size()));
}

void BM_ApplyPatch(benchmark::State& state) {
  const Inputs in = loadInputs();
  const dmp::Settings s = mergeSettings(timeoutFromEnv());
  // The patch is made once, before the loop, so only application is timed.
  const std::string patch = dmp::MakeTextPatch(s, in.old, in.updated, dmp::Encoding::Utf8);
  for (auto _ : state) benchmark::DoNotOptimize(dmp::ApplyTextPatch(s, patch, in.modified, dmp::Encoding::Utf8));
}

void BM_CreateAndApply(benchmark::State& state) {
  const Inputs in = loadInputs();
  const dmp::Settings s = mergeSettings(timeoutFromEnv());
  for (auto _ : state) {
    // The encoding is chosen inside the loop, so its scan of all three texts is timed, as in
    // runTimed.
    const dmp::Encoding enc = dmp::EncodingFor({in.old, in.updated, in.modified});
    const std::string patch = dmp::MakeTextPatch(s, in.old, in.updated, enc);
    benchmark::DoNotOptimize(dmp::ApplyTextPatch(s, patch, in.modified, enc));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.old.size()));
}

// The same with user changes that shift the text: under exact matching every
// later hunk fails, which takes the slower search path.
void BM_CreateAndApplyConflicts(benchmark::State& state) {
  Inputs in = loadInputs();
  // Appends a comment to five lines, starting a tenth into the text and stepping a fifth of its
  // current length. Each insertion shifts every later offset.
  for (std::size_t at = in.modified.size() / 10, n = 0; n < 5; ++n, at += in.modified.size() / 5)
    in.modified.insert(in.modified.find('\n', at), " <!-- mine -->");
  const dmp::Settings s = mergeSettings(timeoutFromEnv());
  for (auto _ : state) {
    const std::string patch = dmp::MakeTextPatch(s, in.old, in.updated, dmp::Encoding::Utf8);
    benchmark::DoNotOptimize(dmp::ApplyTextPatch(s, patch, in.modified, dmp::Encoding::Utf8));
  }
}

BENCHMARK(BM_CreatePatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ApplyPatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateAndApply)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CreateAndApplyConflicts)->Unit(benchmark::kMillisecond);

double cpuMs() {
  timespec t;
  // CPU time of the whole process, summed over all its threads, in milliseconds.
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  // For an even count, this takes the upper of the two middle values: of four values, the third
  // smallest. The vector must not be empty, so runs must be at least 1.
  return v[v.size() / 2];
}

int runTimed(const std::string& dir, double timeout, int runs) {
  const Inputs in{readFile(dir + "/old.xml"), readFile(dir + "/updated.xml"), readFile(dir + "/modified.xml")};
  const dmp::Settings s = mergeSettings(timeout);
  std::vector<double> wall, cpu;
  std::string patch;
  dmp::TextPatchResult r;
  // Makes runs + 1 passes. The first only warms up and is not recorded.
  for (int i = 0; i <= runs; ++i) {
    const auto started = std::chrono::steady_clock::now();
    const double startedCpu = cpuMs();
    const dmp::Encoding enc = dmp::EncodingFor({in.old, in.updated, in.modified});
    patch = dmp::MakeTextPatch(s, in.old, in.updated, enc);
    r = dmp::ApplyTextPatch(s, patch, in.modified, enc);
    if (i == 0) continue;  // warm-up
    wall.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
    cpu.push_back(cpuMs() - startedCpu);
  }
  // Both files hold the output of the last pass.
  writeFile(dir + "/patch.cpp.txt", patch);
  writeFile(dir + "/merged.cpp.xml", r.text);
  std::size_t applied = 0;
  for (const bool b : r.applied) applied += b;
  // Prints median wall, median CPU, minimum wall and minimum CPU milliseconds, then the applied
  // hunks over all hunks.
  std::printf("%.2f %.2f %.2f %.2f %zu/%zu\n", median(wall), median(cpu), *std::min_element(wall.begin(), wall.end()),
              *std::min_element(cpu.begin(), cpu.end()), applied, r.applied.size());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--write-inputs") {
    // An optional size in KB follows the directory. stoul throws on a non-number.
    const Inputs in = makeInputs(argc >= 4 ? std::stoul(argv[3]) : 200);
    writeFile(std::string(argv[2]) + "/old.xml", in.old);
    writeFile(std::string(argv[2]) + "/updated.xml", in.updated);
    writeFile(std::string(argv[2]) + "/modified.xml", in.modified);
    return 0;
  }
  if (argc >= 5 && std::string(argv[1]) == "--runs") return runTimed(argv[2], std::atof(argv[3]), std::atoi(argv[4]));
  // Any other command line goes to the benchmark library, which rejects flags it does not know.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
