// The reader of updates/config.yaml, a file the user may edit by hand.
//
// Whatever the text, reading either gives a record or throws YAML::Exception
// (the start-up turns that into a message); a record that was read must be
// written and read back unchanged, whatever bytes its texts hold, and its
// validation ends, if at all, through the tool's exit.
#include <yaml-cpp/yaml.h>

#include <stdexcept>

#include "config/config.h"
#include "fuzz_util.h"
#include "utils/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietToolOutput();
  const std::string text(fuzz::Bytes(data, size));
  config::InPlaceConfig record;
  try {
    record = config::ParseConfig(text);
  } catch (const YAML::Exception&) {
    return 0;
  }
  std::string written;
  try {
    written = config::SerializeConfig(record);
  } catch (const std::runtime_error&) {
    fuzz::Fail("a record that was read cannot be written");
  }
  config::InPlaceConfig again;
  try {
    again = config::ParseConfig(written);
  } catch (const YAML::Exception&) {
    fuzz::Fail("a written record does not read back");
  }
  if (!(again == record)) fuzz::Fail("a record changed on its way through the file");
  try {
    record.validate();
    (void)record.GetEnabledRepo();
  } catch (const utils::Exit&) {
  }
  return 0;
}
