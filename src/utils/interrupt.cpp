#include "utils/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <thread>

#include "utils/messages.h"

namespace utils {

namespace {

// One wake-up pipe and one waiting thread serve every guard of the run; they
// are made on first use and kept, so the handler never sees a closed pipe.
int wakePipe[2] = {-1, -1};
std::once_flag startOnce;

// The clean-up of the guard in force (empty when none is).
std::mutex cleanupMutex;
std::function<void()> currentCleanup;

extern "C" void onSignal(int) {
  // Only async-signal-safe work here: wake the waiting thread.
  int saved = errno;
  char c = 's';
  ssize_t ignored = ::write(wakePipe[1], &c, 1);
  (void)ignored;
  errno = saved;
}

[[noreturn]] void endProcess(int status) {
  std::fflush(stdout);
  std::fflush(stderr);
  std::_Exit(status);
}

void waitForSignal() {
  while (true) {
    char c;
    ssize_t n = ::read(wakePipe[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    std::function<void()> cleanup;
    {
      std::lock_guard<std::mutex> lock(cleanupMutex);
      cleanup = currentCleanup;
    }
    // A guard released just before the wake-up leaves nothing to do.
    if (!cleanup) continue;
    int status = ExitFailure;
    try {
      cleanup();
    } catch (const Exit& e) {
      // The clean-up may end the run itself (a file it could not delete).
      status = e.status;
    } catch (const std::exception&) {
      status = ExitFailure;
    }
    // Clean-up runs once: the process ends here, later signals change nothing.
    endProcess(status);
  }
}

void startWaiter() {
  if (::pipe2(wakePipe, O_CLOEXEC) != 0) return;
  ::fcntl(wakePipe[1], F_SETFL, O_NONBLOCK);
  std::thread(waitForSignal).detach();
}

}  // namespace

struct InterruptGuard::Saved {
  struct sigaction intAction {};
  struct sigaction termAction {};
  std::function<void()> previousCleanup;
  bool released = false;
};

InterruptGuard::InterruptGuard(std::function<void()> cleanup) : saved_(std::make_unique<Saved>()) {
  std::call_once(startOnce, startWaiter);
  {
    std::lock_guard<std::mutex> lock(cleanupMutex);
    saved_->previousCleanup = std::move(currentCleanup);
    currentCleanup = std::move(cleanup);
  }
  if (wakePipe[1] < 0) return;  // no pipe, no guard: signals keep their effect
  struct sigaction action {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  action.sa_flags = SA_RESTART;  // the download's own system calls go on undisturbed
  ::sigaction(SIGINT, &action, &saved_->intAction);
  ::sigaction(SIGTERM, &action, &saved_->termAction);
}

InterruptGuard::~InterruptGuard() { Release(); }

void InterruptGuard::Release() {
  if (saved_->released) return;
  saved_->released = true;
  if (wakePipe[1] >= 0) {
    ::sigaction(SIGINT, &saved_->intAction, nullptr);
    ::sigaction(SIGTERM, &saved_->termAction, nullptr);
  }
  std::lock_guard<std::mutex> lock(cleanupMutex);
  currentCleanup = std::move(saved_->previousCleanup);
}

std::unique_ptr<InterruptGuard> HandleInterrupts(std::function<void()> cleanup) {
  return std::make_unique<InterruptGuard>(std::move(cleanup));
}

}  // namespace utils
