#pragma once
// Reading the user's answers from the console (standard input).
//
// Input is read byte by byte up to the line feed, so nothing typed (or piped)
// after the line is consumed: a second prompt still finds its own line.
#include <string>

#include "utils/messages.h"

namespace utils {

// One line from fd, without its line feed. Input that ends before a line feed
// gives the error "EOF"; a failed read gives the system's message.
Error ReadLine(int fd, std::string& line);

// A password from fd: on a terminal the line is read with echo switched off
// (and the terminal restored afterwards, also on Ctrl+C); otherwise one line
// is read as it comes. The line feed and a carriage return before it are not
// part of the password. The text is grown without leaving copies behind in
// freed memory, so that clearing `password` afterwards clears every copy.
Error ReadPassword(int fd, std::string& password);

}  // namespace utils
