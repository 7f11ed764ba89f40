#include "cmd/root.h"

namespace cmd {
std::string InPlaceUpdatesVersion;
void Execute(int, char**) {}
}  // namespace cmd
