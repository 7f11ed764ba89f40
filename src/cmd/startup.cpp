// Start-up: the verbose identity lines, the active product found from the
// executable's own location, and the configuration brought into memory.
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "cmd/root.h"
#include "config/config.h"
#include "config/layout.h"
#include "file/file.h"
#include "utils/fileops.h"
#include "utils/messages.h"
#include "utils/paths.h"

namespace cmd {
namespace {

// Formats the current local time as weekday, day, month, year, time and zone name; 64 bytes is
// ample for that pattern.
std::string rfc1123Now() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S %Z", &local);
  return buf;
}

std::string executableDir() {
  std::string buf(4096, '\0');
  // readlink does not add a terminating NUL and returns the byte count. A count equal to the
  // buffer size may mean the path was cut short, so that case is treated as too long.
  ssize_t n = readlink("/proc/self/exe", buf.data(), buf.size());
  if (n < 0 || size_t(n) >= buf.size())
    utils::HandleErrorAndExit("unable to detect the working directory for in-place updates.",
                              n < 0 ? std::strerror(errno) : "path too long");
  // Trims the buffer to the real path length before taking the directory.
  buf.resize(size_t(n));
  return utils::DirName(buf);
}

std::string getHomeDir() {
  const char* home = std::getenv("HOME");
  // An empty HOME is treated the same as an unset one.
  if (!home || !*home)
    utils::HandleErrorAndExit("cannot identify the current user's home directory.", "$HOME is not defined");
  return home;
}

}  // namespace

void initConfig() {
  if (verboseResponse) {
    utils::EnableVerboseMode();
    utils::Logf("orvex-update version: %v\n", InPlaceUpdatesVersion);
    utils::Logf("Executed %v on %v\n", utils::KeywordInMsg, rfc1123Now());
  }
  // The executable is expected one level below the product: for /opt/p/bin/tool, executableDir
  // gives /opt/p/bin and the product is /opt/p.
  const std::string activeProd = utils::DirName(executableDir());
  const std::string updatesDir = config::ProductUpdatesDir(activeProd);
  utils::Logln("Active Products Directory : ", activeProd);
  if (!utils::IsFileExist(updatesDir)) utils::PrintErrorMessageAndExit("cannot determine the updates directory.");

  const std::string configPath = config::ConfigFilePath(activeProd);
  // An existing file is reused; without one this is a first run, which also needs the product's
  // product.txt and creates the tool home under $HOME.
  if (utils::IsFileExist(configPath)) {
    config::InPlaceConfig loaded = config::LoadInPlaceConfig(updatesDir);
    // A product that was moved or copied keeps working: the file always names
    // where the product now is.
    loaded.ActiveProdDir = activeProd;
    config::WriteConfigFile(loaded, configPath);
  } else {
    if (!utils::IsFileExist(config::ProductTxtPath(activeProd)))
      utils::PrintErrorMessageAndExit("unable to identify the product.");
    const std::string toolHome = config::ToolHome(getHomeDir());
    file::CreateInPlaceHomeDir(toolHome);
    config::CreateConfigFile(activeProd, toolHome);
  }
  // Reloads from disk so the process-wide record, and its validation, match exactly what was just
  // written; the returned copy is not needed because LoadInPlaceConfig assigns
  // config::inPlaceConfig itself.
  config::LoadInPlaceConfig(updatesDir);
}

}  // namespace cmd
