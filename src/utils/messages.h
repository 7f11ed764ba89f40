#pragma once
// The one way the tool talks to its user and ends a run.
//
// Progress text goes to standard output as given. Every error or final message
// goes to standard error as "orvex-update: <message>" (plus " reason: <cause>"
// when there is a cause), and the run ends by throwing Exit, which unwinds to
// main so that files are closed on the way; main returns its status.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "utils/format.h"

namespace utils {

extern std::string KeywordInMsg;
extern std::string BuildDate;

// Exit statuses.
inline constexpr int ExitOK = 0;
inline constexpr int ExitFailure = 1;
inline constexpr int ExitSelfUpdated = 2;
inline constexpr int ExitConflicts = 3;
inline constexpr int ExitReverted = 4;

// Thrown by the exit functions; caught only in main (and by tests).
struct Exit {
  int status;
};

// The failure of an operation that reports to its caller: the cause's text,
// or nothing when it succeeded.
using Error = std::optional<std::string>;

void PrintMessage(const std::vector<std::string>& texts);
template <class... T>
void PrintMessage(const T&... texts) {
  PrintMessage(std::vector<std::string>{std::string(texts)...});
}

[[noreturn]] void PrintMessageAndExitOnCode(int status, const std::vector<std::string>& texts);
template <class... T>
[[noreturn]] void PrintMessageAndExitOnCode(int status, const T&... texts) {
  PrintMessageAndExitOnCode(status, std::vector<std::string>{std::string(texts)...});
}

template <class... T>
[[noreturn]] void PrintMessageAndExit(const T&... texts) {
  PrintMessageAndExitOnCode(ExitFailure, std::vector<std::string>{std::string(texts)...});
}

[[noreturn]] void PrintErrorMessageAndExit(const std::string& message, const std::vector<std::string>& extra);
template <class... T>
[[noreturn]] void PrintErrorMessageAndExit(const std::string& message, const T&... extra) {
  PrintErrorMessageAndExit(message, std::vector<std::string>{std::string(extra)...});
}

[[noreturn]] void HandleErrorAndExit(const std::string& message, const Error& err = std::nullopt);
void HandleError(const std::string& message, const Error& err = std::nullopt);

// The verbose log: silent until EnableVerboseMode.
void EnableVerboseMode();
void DisableVerboseMode();  // for tests
bool VerboseEnabled();
void LoglnTexts(const std::vector<std::string>& operands);
template <class... T>
void Logln(const T&... operands) {
  if (VerboseEnabled()) LoglnTexts(std::vector<std::string>{FormatArg(operands).text...});
}
void LogfText(const std::string& text);
template <class... T>
void Logf(std::string_view format, const T&... args) {
  if (VerboseEnabled()) LogfText(Format(format, args...));
}

// 1536 -> "1.5KB", 0 -> "0"; single-precision arithmetic, one decimal.
std::string ConvertBytesToReadableFormat(long long bytes);

}  // namespace utils
