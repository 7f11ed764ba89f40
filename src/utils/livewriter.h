#pragma once
// A console writer that redraws its text in place, for progress lines.
//
// Text written to it is kept until the next refresh. On a terminal a
// background thread refreshes every few milliseconds when there is new text:
// it erases the lines it drew before (carriage return, erase line, and one
// line up for every line break it drew) and draws the new text, so one
// progress line is overwritten as it advances. Flush refreshes at once.
//
// When the stream is not a terminal (a log file, a pipe) nothing is drawn
// while it runs and no control sequence is ever written: only the newest text
// written before the final Flush (or Stop) appears, so logs stay readable.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace utils {

class LiveWriter {
 public:
  // Draws on out (stdout or stderr). isTerminal defaults to whether out is a
  // terminal; tests may force either mode.
  explicit LiveWriter(std::FILE* out);
  LiveWriter(std::FILE* out, bool isTerminal, std::chrono::milliseconds interval = std::chrono::milliseconds(5));
  ~LiveWriter();
  LiveWriter(const LiveWriter&) = delete;
  LiveWriter& operator=(const LiveWriter&) = delete;

  // Starts the refreshing thread (terminal mode only).
  void Start();
  // Keeps text for the next refresh: on a terminal it is added to what was
  // written since the last refresh; otherwise it replaces it.
  void Write(std::string_view text);
  // Draws the pending text now.
  void Flush();
  // Flushes and stops the thread. Idempotent.
  void Stop();

 private:
  void run();
  void drawLocked();  // with mutex_ held

  std::FILE* out_;
  bool terminal_;
  std::chrono::milliseconds interval_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string pending_;
  size_t drawnLineBreaks_ = 0;
  bool drewSomething_ = false;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace utils
