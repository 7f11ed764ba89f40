// The reader of conflicts.yaml, the record that --continue works from.
//
// Reading either gives a record or throws YAML::Exception (which --continue
// reports); a record that was read must be written and read back, unchanged
// when its texts are UTF-8 (YAML holds only Unicode text).
#include <yaml-cpp/yaml.h>

#include "dmp/text.h"
#include "fuzz_util.h"
#include "update/conflicts.h"
#include "utils/messages.h"

namespace {

bool allUtf8(const update::FailedUpdate& r) {
  auto ok = [](const std::string& s) { return dmp::IsValidUtf8(s); };
  bool good = true;
  for (const auto& [key, f] : r.PatchFileMap)
    good = good && ok(key) && ok(f.OldFile) && ok(f.UpdatedFile) && ok(f.FinalFile);
  for (const auto& w : r.FailedWar) good = good && ok(w);
  return good;
}

}  // namespace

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
  if (allUtf8(record) && !(again == record)) fuzz::Fail("a record changed on its way through the file");
  return 0;
}
