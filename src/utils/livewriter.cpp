/*
 * Buffers progress text and redraws it in place on a terminal stream; on any other stream it keeps
 * only the newest text for one final draw. Write, Flush, Stop and the background loop share
 * pending_ and the draw bookkeeping under mutex_. drawLocked is the only path that writes to the
 * stream.
 */
#include "utils/livewriter.h"

#include <unistd.h>

namespace utils {

LiveWriter::LiveWriter(std::FILE* out) : LiveWriter(out, ::isatty(::fileno(out)) == 1) {}

LiveWriter::LiveWriter(std::FILE* out, bool isTerminal, std::chrono::milliseconds interval)
    : out_(out), terminal_(isTerminal), interval_(interval) {}

LiveWriter::~LiveWriter() { Stop(); }

void LiveWriter::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  // A second Start, or a Start after Stop, starts no new thread.
  if (!terminal_ || thread_.joinable() || stopping_) return;
  thread_ = std::thread([this] { run(); });
}

void LiveWriter::Write(std::string_view text) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (terminal_) {
    pending_.append(text);
    wake_.notify_one();
  } else {
    pending_.assign(text);
  }
}

void LiveWriter::Flush() {
  std::lock_guard<std::mutex> lock(mutex_);
  drawLocked();
}

void LiveWriter::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    stopping_ = true;
    drawLocked();
    wake_.notify_one();
  }
  // The join happens after the lock is released, because run needs mutex_ to see stopping_ and
  // return.
  if (thread_.joinable()) thread_.join();
}

void LiveWriter::run() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (!stopping_) {
    wake_.wait(lock, [this] { return stopping_ || !pending_.empty(); });
    if (stopping_) break;
    drawLocked();
    // At most one redraw per interval, however fast the text changes.
    wake_.wait_for(lock, interval_, [this] { return stopping_; });
  }
}

void LiveWriter::drawLocked() {
  if (pending_.empty()) return;
  std::string frame;
  if (terminal_ && drewSomething_) {
    // Back to the start of what was drawn, erasing each line on the way.
    frame += "\r\x1b[2K";
    // If two line breaks were drawn last time, the frame starts with a carriage return and an
    // erase, then moves up twice, erasing each line.
    for (size_t i = 0; i < drawnLineBreaks_; ++i) frame += "\x1b[1A\x1b[2K";
  }
  frame += pending_;
  size_t breaks = 0;
  for (char c : pending_)
    if (c == '\n') ++breaks;
  drawnLineBreaks_ = breaks;
  drewSomething_ = true;
  pending_.clear();
  // Whatever the tool printed before must come first.
  std::fflush(stdout);
  std::fwrite(frame.data(), 1, frame.size(), out_);
  std::fflush(out_);
}

}  // namespace utils
