// Process entry: the build identity, then the command. Every run ends here,
// either by returning from the command or by an exit function unwinding to us.
#include "cmd/root.h"
#include "utils/messages.h"

int main(int argc, char** argv) {
  try {
    cmd::InPlaceUpdatesVersion = ORVEX_VERSION;
    utils::BuildDate = ORVEX_BUILD_DATE;
    utils::KeywordInMsg = "orvex-update";
    cmd::Execute(argc, argv);
    return 0;
  } catch (const utils::Exit& e) {
    return e.status;
  }
}
