#include "utils/console.h"

#include <openssl/crypto.h>
#include <signal.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace utils {

namespace {

// Appends c, moving to a larger buffer by hand so that the old one is wiped
// before it is given back.
void appendSecret(std::string& s, char c) {
  if (s.size() == s.capacity()) {
    std::string bigger;
    bigger.reserve(s.capacity() * 2 + 64);
    bigger.assign(s);
    s.resize(s.capacity());
    OPENSSL_cleanse(s.data(), s.size());
    s.swap(bigger);
  }
  s.push_back(c);
}

// Reads up to the line feed. `secret` keeps the text free of stray copies.
Error readLine(int fd, std::string& line, bool secret) {
  line.clear();
  if (secret) line.reserve(256);
  for (;;) {
    char c;
    ssize_t n = ::read(fd, &c, 1);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::string(std::strerror(errno));
    }
    if (n == 0) return std::string("EOF");
    if (c == '\n') return std::nullopt;
    if (secret)
      appendSecret(line, c);
    else
      line.push_back(c);
  }
}

// The terminal settings to put back if the user interrupts the password prompt.
struct termios savedTermios;
int savedFd = -1;
struct sigaction previousInt, previousTerm;

void restoreAndReraise(int sig) {
  if (savedFd >= 0) tcsetattr(savedFd, TCSANOW, &savedTermios);
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
  raise(sig);
}

}  // namespace

Error ReadLine(int fd, std::string& line) { return readLine(fd, line, false); }

Error ReadPassword(int fd, std::string& password) {
  struct termios old;
  if (!isatty(fd) || tcgetattr(fd, &old) != 0) {
    Error err = readLine(fd, password, true);
    if (!err && !password.empty() && password.back() == '\r') password.pop_back();
    return err;
  }
  struct termios quiet = old;
  quiet.c_lflag &= ~tcflag_t(ECHO);  // the caller prints the line break itself
  savedTermios = old;
  savedFd = fd;
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = restoreAndReraise;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGINT, &sa, &previousInt);
  sigaction(SIGTERM, &sa, &previousTerm);
  if (tcsetattr(fd, TCSANOW, &quiet) != 0) {
    int e = errno;
    sigaction(SIGINT, &previousInt, nullptr);
    sigaction(SIGTERM, &previousTerm, nullptr);
    savedFd = -1;
    return std::string(std::strerror(e));
  }
  Error err = readLine(fd, password, true);
  tcsetattr(fd, TCSANOW, &old);
  sigaction(SIGINT, &previousInt, nullptr);
  sigaction(SIGTERM, &previousTerm, nullptr);
  savedFd = -1;
  if (!err && !password.empty() && password.back() == '\r') password.pop_back();
  return err;
}

}  // namespace utils
