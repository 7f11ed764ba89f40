#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "utils/background.h"

// The outcome of the work reaches the caller as a value, whether the work
// returned it or threw; Wait may be asked again.
TEST(BackgroundTask, OutcomeReachesTheCaller) {
  struct Case {
    const char* name;
    std::function<utils::Error()> work;
    utils::Error expected;
  };
  for (const auto& c : std::vector<Case>{
           {"success", [] { return utils::Error{}; }, std::nullopt},
           {"failure", [] { return utils::Error{"copy a: No space left"}; }, "copy a: No space left"},
           {"exception", []() -> utils::Error { throw std::runtime_error("bad_alloc"); }, "bad_alloc"},
       }) {
    utils::BackgroundTask task(c.work);
    EXPECT_EQ(task.Wait(), c.expected) << c.name;
    EXPECT_EQ(task.Wait(), c.expected) << c.name;
  }
}

// Leaving the owner's scope, by an exception too, waits for the work to end.
TEST(BackgroundTask, ScopeWaitsForTheWork) {
  std::atomic<bool> done{false};
  try {
    utils::BackgroundTask task([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      done = true;
      return utils::Error{};
    });
    throw std::runtime_error("the run ends");
  } catch (const std::runtime_error&) {
    EXPECT_TRUE(done);
  }
}
