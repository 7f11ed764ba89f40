#pragma once
// The product's licence file always carries the current licence text.
#include <string>

namespace update {

// Fetches the licence text (the licence URL setting, no authorisation, 120 s)
// and writes it to productHome/LICENSE.txt, replacing any earlier content (a
// new file gets mode 0644; a link at that path is replaced, not written
// through). Failures end the run.
void updateLicenseToEULA(const std::string& productHome);

}  // namespace update
