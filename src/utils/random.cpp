/*
 * Fills a buffer from OpenSSL's random generator and ends the run when the generator reports
 * failure.
 */
#include "utils/random.h"

#include <openssl/rand.h>

#include "utils/messages.h"

namespace utils {
void RandomBytes(unsigned char* out, size_t n) {
  if (RAND_bytes(out, int(n)) != 1) HandleErrorAndExit("unable to generate random data");
}
}  // namespace utils
