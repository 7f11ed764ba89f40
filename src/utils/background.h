#pragma once
// One piece of file work run on a second thread while the main flow waits on
// the network (copying a tree while updates download, say). The work reports
// failure as a value; it must not end the run itself. Whatever way the owner's
// scope is left, the thread is joined first, so no work outlives it.
#include <functional>
#include <thread>

#include "utils/messages.h"

namespace utils {

class BackgroundTask {
 public:
  explicit BackgroundTask(std::function<Error()> work);
  ~BackgroundTask();
  BackgroundTask(const BackgroundTask&) = delete;
  BackgroundTask& operator=(const BackgroundTask&) = delete;

  // Waits for the work and returns its outcome; later calls return it again.
  Error Wait();

 private:
  Error result_;
  std::thread thread_;
};

}  // namespace utils
