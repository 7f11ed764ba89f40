/*
 * Checks a writer that redraws progress text. Given a non-terminal, it writes only the newest
 * text, when stopped or destroyed. Given a terminal, it erases the previous drawing before each
 * new one. Each test calls Write, Flush, Start and Stop, then compares the exact bytes that
 * reached a temporary file.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "files_fixture.h"
#include "utils/livewriter.h"

using namespace std::chrono_literals;

namespace {

// Runs body with a writer on a file and gives what the file received.
template <class F>
std::string drawn(bool terminal, F&& body) {
  fixture::TempDir dir;
  const std::string path = dir / "out";
  std::FILE* f = std::fopen(path.c_str(), "w");
  {
    // The 1 ms interval lets the drawing thread run many times during the short sleeps. The writer
    // leaves scope before fclose, so whatever it emits when destroyed is already in the file.
    utils::LiveWriter w(f, terminal, 1ms);
    body(w);
  }
  std::fclose(f);
  return fixture::readText(path);
}

}  // namespace

// The first text is written before a 20 ms pause while the thread runs. It still never reaches a
// non-terminal, and only the last text written survives.
TEST(LiveWriter, NotATerminalGetsOnlyTheFinalText) {
  std::string out = drawn(false, [](utils::LiveWriter& w) {
    w.Start();
    w.Write("Downloading updates... [1/2]\n");
    std::this_thread::sleep_for(20ms);
    w.Write("Downloading updates... [2/2]\n");
    w.Write("Downloading updates...\n");
    w.Flush();
    w.Stop();
  });
  EXPECT_EQ(out, "Downloading updates...\n");
}

TEST(LiveWriter, NotATerminalStoppedWithoutFlushStillShowsTheNewestText) {
  EXPECT_EQ(drawn(false, [](utils::LiveWriter& w) { w.Write("a\n"); }), "a\n");
  // With nothing written the file stays empty, so destruction adds no text of its own.
  EXPECT_EQ(drawn(false, [](utils::LiveWriter&) {}), "");
}

TEST(LiveWriter, TerminalRedrawsInPlace) {
  std::string out = drawn(true, [](utils::LiveWriter& w) {
    w.Write("one [1/2]\n");
    w.Flush();
    w.Write("one [2/2]\n");
    w.Flush();
    w.Write("done");
    w.Flush();
    w.Write("");
    w.Flush();  // nothing new: nothing drawn
  });
  // A clearing sequence appears only between two drawings, never before the first. Each one erases
  // the previous newline-terminated text before the next is drawn.
  EXPECT_EQ(out,
            "one [1/2]\n"
            "\r\x1b[2K\x1b[1A\x1b[2K"
            "one [2/2]\n"
            "\r\x1b[2K\x1b[1A\x1b[2K"
            "done");
}

TEST(LiveWriter, TerminalThreadDrawsWithoutFlush) {
  fixture::TempDir dir;
  const std::string path = dir / "out";
  std::FILE* f = std::fopen(path.c_str(), "w");
  utils::LiveWriter w(f, true, 1ms);
  w.Start();
  w.Write("progress\n");
  std::string seen;
  // Polls up to 200 times, 5 ms apart, until the drawing thread has written something without any
  // Flush.
  for (int i = 0; i < 200 && seen.empty(); ++i) {
    std::this_thread::sleep_for(5ms);
    seen = fixture::readText(path);
  }
  EXPECT_EQ(seen, "progress\n");
  w.Write("final");
  w.Stop();
  // The second Stop adds nothing, as the final expectation shows; the first draws "final" after
  // erasing "progress".
  w.Stop();
  std::fclose(f);
  EXPECT_EQ(fixture::readText(path), "progress\n\r\x1b[2K\x1b[1A\x1b[2Kfinal");
}
