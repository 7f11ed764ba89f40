// The reader of conflicts.yaml, the record that --continue works from.
//
// Reading either gives a record or throws YAML::Exception (which --continue
// reports); a record that was read must be written and read back unchanged,
// whatever bytes its texts hold.
#include <yaml-cpp/yaml.h>

#include "fuzz_util.h"
#include "update/conflicts.h"
#include "utils/messages.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::QuietToolOutput();
  const std::string text(fuzz::Bytes(data, size));
  update::FailedUpdate record;
  try {
    record = update::ParseConflicts(text);
  } catch (const YAML::Exception&) {
    return 0;
  }
  std::string written;
  try {
    written = update::SerializeConflicts(record);
  } catch (const utils::Exit&) {
    fuzz::Fail("a record that was read cannot be written");
  }
  update::FailedUpdate again;
  try {
    again = update::ParseConflicts(written);
  } catch (const YAML::Exception&) {
    fuzz::Fail("a written record does not read back");
  }
  if (!(again == record)) fuzz::Fail("a record changed on its way through the file");
  return 0;
}
