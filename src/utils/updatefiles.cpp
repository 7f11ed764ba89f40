/*
 * Checks and derives the names of update archives. GetUpdateFileName builds a name with
 * config::UpdateArchiveName and passes it through RequireServiceName, which ends the run unless
 * the name is one plain path element. GetUpdateNoFromFile takes the four-digit number back out of
 * a cached name, and IsValidUpdateFile is the looser prefix-and-ending test.
 */
#include "utils/updatefiles.h"

#include "config/layout.h"

namespace utils {

namespace {
bool endsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}
}  // namespace

void RequireServiceName(const std::string& name) {
  // An embedded NUL is refused too, because a std::string can hold one while the path used from it
  // would end there.
  if (name.empty() || name.find('/') != std::string::npos || name.find('\0') != std::string::npos || name == "." ||
      name == "..")
    HandleErrorAndExit(Format("illegal name '%v' received from Orvex Update", name));
}

std::string GetUpdateFileName(const std::string& updateNo, const std::string& plVersion) {
  std::string name = config::UpdateArchiveName(plVersion, updateNo);
  RequireServiceName(name);
  return name;
}

Error GetUpdateNoFromFile(const std::string& updateFileName, const std::string& plVersion, std::string& updateNo) {
  Logln("Update File Name : ", updateFileName);
  const Error invalid = Format("invalid update file name '%v'", updateFileName);
  // For plVersion "5.1", "ORVEX-TALVEK-UPDATE-5.1-0042.zip" has this head, and the text between it
  // and ".zip" gives updateNo "0042".
  const std::string head = std::string(UpdateFilePrefix) + plVersion + "-";
  if (updateFileName.rfind(head, 0) != 0 || !endsWith(updateFileName, ".zip")) return invalid;
  // Keeps the length taken below from going negative when the head and the ".zip" ending overlap.
  if (updateFileName.size() < head.size() + 4) return invalid;
  const std::string number = updateFileName.substr(head.size(), updateFileName.size() - head.size() - 4);
  if (number.size() != 4) return invalid;
  for (char c : number)
    if (c < '0' || c > '9') return invalid;
  updateNo = number;
  return std::nullopt;
}

bool IsValidUpdateFile(const std::string& fileName) {
  return fileName.rfind(UpdateFilePrefix, 0) == 0 && endsWith(fileName, ".zip");
}

}  // namespace utils
