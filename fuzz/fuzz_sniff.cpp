// The content sniffer that tells text files from binary ones: any bytes give
// one of its types, decided by the first 512 bytes alone.
#include "fuzz_util.h"
#include "mime/sniff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes = fuzz::Bytes(data, size);
  const std::string type = mime::DetectContentType(bytes);
  if (type.empty()) fuzz::Fail("no type");
  if (size > mime::SniffLength && mime::DetectContentType(bytes.substr(0, mime::SniffLength)) != type)
    fuzz::Fail("bytes past the sniff length changed the type");
  return 0;
}
