/*
 * Tests the interrupt guard in forked children, because its signals end the process. Each child
 * installs a cleanup with HandleInterrupts, raises signals, and reports back through a marker file
 * and its wait status. The first SIGINT or SIGTERM runs the cleanup once and exits with status 1.
 * After the guard is destroyed, signals act as they normally would.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include "files_fixture.h"
#include "utils/interrupt.h"
#include "utils/messages.h"

namespace {

void appendText(const std::string& path, const std::string& text) {
  // O_APPEND makes a second run of the cleanup visible as a second entry in the marker.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  ssize_t n = ::write(fd, text.data(), text.size());
  (void)n;
  ::close(fd);
}

// Runs body in a child process and returns its wait status.
int inChild(const std::function<void()>& body) {
  // Flushing before fork keeps buffered output from being written by both processes.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  // If the body returns, the child exits with 42, so a status of 1 must come from the guard rather
  // than from the body ending.
  if (pid == 0) {
    body();
    ::_exit(42);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return status;
}

}  // namespace

TEST(Interrupt, FirstSignalRunsTheCleanupOnceAndEndsWithStatusOne) {
  fixture::TempDir dir;
  const std::string marker = dir / "marker";
  for (int sig : {SIGINT, SIGTERM}) {
    ::unlink(marker.c_str());
    int status = inChild([&] {
      utils::SharedText current;
      // The cleanup reads current when it runs, so it must see second.zip, which is set after the
      // guard is installed.
      current.Set("first.zip");
      auto guard = utils::HandleInterrupts([&] {
        appendText(marker, current.Get() + ";");
        ::usleep(300 * 1000);  // a second signal arrives meanwhile
      });
      current.Set("second.zip");
      ::raise(sig);
      ::usleep(100 * 1000);
      ::raise(SIGINT);
      ::raise(SIGTERM);
      ::sleep(5);
    });
    ASSERT_TRUE(WIFEXITED(status)) << sig;
    EXPECT_EQ(WEXITSTATUS(status), 1) << sig;
    // A single second.zip; proves that the later SIGINT and SIGTERM did not start the cleanup
    // again.
    EXPECT_EQ(fixture::readText(marker), "second.zip;") << sig;
  }
}

TEST(Interrupt, AfterReleaseSignalsHaveTheirDefaultEffect) {
  fixture::TempDir dir;
  const std::string marker = dir / "marker";
  int status = inChild([&] {
    { auto guard = utils::HandleInterrupts([&] { appendText(marker, "ran"); }); }
    ::raise(SIGINT);
    ::sleep(5);
  });
  // The guard was released at the end of its block, so SIGINT kills the child and the cleanup
  // never runs.
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGINT);
  EXPECT_FALSE(fixture::exists(marker));
}

TEST(Interrupt, CleanupThatEndsTheRunKeepsItsMessage) {
  fixture::TempDir dir;
  const std::string out = dir / "stderr";
  int status = inChild([&] {
    int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(fd, 2);
    // A cleanup that itself ends the run keeps its own message and status 1.
    auto guard = utils::HandleInterrupts([] { utils::HandleErrorAndExit("unable to delete the file, 'x'."); });
    ::raise(SIGINT);
    ::sleep(5);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(fixture::readText(out), "orvex-update: unable to delete the file, 'x'.\n");
}
