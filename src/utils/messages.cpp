/*
 * Writes progress to standard output, and errors and logs to standard error; runs end by throwing
 * Exit. Each error path flushes standard output before writing to standard error, so earlier
 * progress appears first. The verbose flag read by the Logln and Logf templates lives here.
 */
#include "utils/messages.h"

#include <cstdio>

namespace utils {

std::string KeywordInMsg = "orvex-update";
std::string BuildDate;

namespace {
bool verbose = false;

void writeErr(const std::string& s) {
  std::fwrite(s.data(), 1, s.size(), stderr);
}
}  // namespace

void PrintMessage(const std::vector<std::string>& texts) {
  for (const auto& t : texts) std::fwrite(t.data(), 1, t.size(), stdout);
  std::fflush(stdout);
}

void PrintMessageAndExitOnCode(int status, const std::vector<std::string>& texts) {
  std::fflush(stdout);
  for (const auto& t : texts) writeErr(KeywordInMsg + ": " + t + "\n");
  std::fflush(stderr);
  throw Exit{status};
}

void PrintErrorMessageAndExit(const std::string& message, const std::vector<std::string>& extra) {
  std::fflush(stdout);
  writeErr(KeywordInMsg + ": " + message + "\n");
  // Extra lines go out without the keyword prefix.
  for (const auto& t : extra) writeErr(t + "\n");
  std::fflush(stderr);
  throw Exit{ExitFailure};
}

void HandleError(const std::string& message, const Error& err) {
  std::fflush(stdout);
  if (err)
    writeErr(KeywordInMsg + ": " + message + " reason: " + *err + "\n");
  else
    writeErr(KeywordInMsg + ": " + message + "\n");
  std::fflush(stderr);
}

void HandleErrorAndExit(const std::string& message, const Error& err) {
  HandleError(message, err);
  throw Exit{ExitFailure};
}

void EnableVerboseMode() { verbose = true; }
void DisableVerboseMode() { verbose = false; }
bool VerboseEnabled() { return verbose; }

void LoglnTexts(const std::vector<std::string>& operands) {
  std::string line;
  for (size_t i = 0; i < operands.size(); ++i) {
    // Operands are joined by single spaces, and the line ends with a newline.
    if (i) line += ' ';
    line += operands[i];
  }
  line += '\n';
  std::fflush(stdout);
  writeErr(line);
}

void LogfText(const std::string& text) {
  std::fflush(stdout);
  writeErr(text);
}

// Picks the largest binary unit the count reaches: 3145728 bytes gives 3.0MB and 5 bytes gives
// 5.0B. A negative count keeps its value with no unit, so -5 gives -5.0.
std::string ConvertBytesToReadableFormat(long long bytes) {
  float value = float(bytes);
  const char* unit = "";
  if (bytes >= 1073741824LL) {
    value = value / 1073741824.0f;
    unit = "GB";
  } else if (bytes >= 1048576LL) {
    value = value / 1048576.0f;
    unit = "MB";
  } else if (bytes >= 1024) {
    value = value / 1024.0f;
    unit = "KB";
  } else if (bytes >= 1) {
    unit = "B";
  } else if (bytes == 0) {
    return "0";
  }
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f%s", double(value), unit);
  return buf;
}

}  // namespace utils
