#include "utils/background.h"

#include <exception>

namespace utils {

// result_ is declared before thread_, so it is constructed before the thread can write it; the try
// block turns any exception into a result.
BackgroundTask::BackgroundTask(std::function<Error()> work)
    : thread_([this, work = std::move(work)] {
        try {
          result_ = work();
        } catch (const std::exception& e) {
          result_ = std::string(e.what());
        } catch (...) {
          result_ = std::string("unexpected failure");
        }
      }) {}

BackgroundTask::~BackgroundTask() { Wait(); }

Error BackgroundTask::Wait() {
  if (thread_.joinable()) thread_.join();
  return result_;
}

}  // namespace utils
