// The header parser that reads the report's Content-Disposition (and any
// media type): any text either parses or gives an error, and a header that
// does not parse yields no parameters.
#include "fuzz_util.h"
#include "utils/mediatype.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  utils::MediaType m;
  utils::Error err = utils::ParseMediaType(fuzz::Bytes(data, size), m);
  if (err && !m.params.empty()) fuzz::Fail("a header that does not parse yielded parameters");
  return 0;
}
