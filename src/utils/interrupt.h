#pragma once
// The interrupt guard of a long download: while it is held, Ctrl+C (SIGINT)
// or a termination request (SIGTERM) makes a waiting thread run the clean-up
// once and end the process with status 1. The signal handler itself only
// wakes that thread through a pipe; the clean-up runs as ordinary code beside
// the main flow. When the guard is released (or destroyed) the signals get
// back the effect they had before it was installed.
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace utils {

class InterruptGuard {
 public:
  explicit InterruptGuard(std::function<void()> cleanup);
  ~InterruptGuard();
  InterruptGuard(const InterruptGuard&) = delete;
  InterruptGuard& operator=(const InterruptGuard&) = delete;

  // Unsubscribes from both signals; called by the destructor when not called
  // before. The waiting thread stays idle for the rest of the run.
  void Release();

 private:
  struct Saved;
  std::unique_ptr<Saved> saved_;
};

// Installs the guard before a download starts writing; drop or Release() it
// when the download has finished normally.
std::unique_ptr<InterruptGuard> HandleInterrupts(std::function<void()> cleanup);

// A text shared between the main flow and the interrupt clean-up, such as the
// name of the file being written at the moment.
class SharedText {
 public:
  void Set(std::string text) {
    std::lock_guard<std::mutex> lock(mutex_);
    text_ = std::move(text);
  }
  std::string Get() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return text_;
  }

 private:
  mutable std::mutex mutex_;
  std::string text_;
};

}  // namespace utils
