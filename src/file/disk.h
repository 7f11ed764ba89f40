#pragma once
// Measuring trees and volumes. Both end the run on failure.
#include <cstdint>
#include <string>

namespace file {

// The bytes of every entry below path that is not a directory; symbolic links
// are not followed and count with their own size. Failure ends the run with
// "unable to get size of directory <path>".
int64_t DirSize(const std::string& path);

// The bytes available to the calling user on the volume that holds path.
// Failure ends the run with "unable to calculate free space for '<path>'".
int64_t GetAvailableSpace(const std::string& path);

}  // namespace file
