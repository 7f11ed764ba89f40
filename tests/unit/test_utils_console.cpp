// Reading answers from standard input: lines from a pipe, a password from a terminal.
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "utils/console.h"

namespace {

TEST(Console, LinesAreReadOneAtATime) {
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  const std::string input = "jane@example.com\nsecret\r\nlast without line feed";
  ASSERT_EQ(write(p[1], input.data(), input.size()), ssize_t(input.size()));
  close(p[1]);
  std::string line, password;
  EXPECT_EQ(utils::ReadLine(p[0], line), std::nullopt);
  EXPECT_EQ(line, "jane@example.com");
  // The first read left the second line in place.
  EXPECT_EQ(utils::ReadPassword(p[0], password), std::nullopt);
  EXPECT_EQ(password, "secret");
  EXPECT_EQ(utils::ReadLine(p[0], line), "EOF");
  EXPECT_EQ(utils::ReadPassword(p[0], password), "EOF");
  close(p[0]);
}

TEST(Console, PasswordOnATerminalIsNotEchoed) {
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  struct termios before;
  ASSERT_EQ(tcgetattr(slave, &before), 0);
  ASSERT_TRUE(before.c_lflag & ECHO);
  std::string password;
  utils::Error err;
  std::thread reader([&] { err = utils::ReadPassword(slave, password); });
  // Type once the prompt has switched echo off, as a user would.
  struct termios now;
  for (int i = 0; i < 500 && tcgetattr(slave, &now) == 0 && (now.c_lflag & ECHO); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  const std::string typed = "p4ss word\n";
  ASSERT_EQ(write(master, typed.data(), typed.size()), ssize_t(typed.size()));
  reader.join();
  EXPECT_EQ(err, std::nullopt);
  EXPECT_EQ(password, "p4ss word");

  // Nothing came back to the screen, and echo is on again.
  fcntl(master, F_SETFL, O_NONBLOCK);
  char echoed[64];
  ssize_t n = read(master, echoed, sizeof echoed);
  EXPECT_LE(n, 0) << std::string(echoed, n > 0 ? size_t(n) : 0);
  struct termios after;
  ASSERT_EQ(tcgetattr(slave, &after), 0);
  EXPECT_TRUE(after.c_lflag & ECHO);
  close(master);
  close(slave);
}

}  // namespace
