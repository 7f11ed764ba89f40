#pragma once
// Downloading a product's pristine distribution: the size probe, the download
// with its live progress line and interrupt clean-up, and the MD5 check.
#include <cstdint>
#include <string>
#include <string_view>

#include "utils/livewriter.h"
#include "utils/productinfo.h"

namespace utils {

// Counts the bytes of a distribution as they come from the reply body and
// shows the progress line every 200 KiB.
struct DownloadProgressReader {
  LiveWriter* writer = nullptr;  // the live line the progress goes to
  ProductInfo productInfo;       // name and version appear in the line
  std::string totalExpected;     // readable expected size, empty when unknown
  int64_t total = 0;             // bytes read so far
  int64_t printInterval = 0;     // bytes read since the last progress line

  // Accounts for count bytes just read from the body.
  void Read(size_t count);
  // Forwards text to the live writer.
  void Write(std::string_view text);
};

inline constexpr int64_t ProgressPrintInterval = 200 * 1024;

// The distribution's size from the Content-Length of a GET whose body is not
// read; -1 when the header is absent or not a number. 404 ends the run with
// "unable to download as the distribution is not available.".
int64_t GetProductSize(const ProductInfo& productInfo);

// Downloads the distribution into pRepo/GetProductFileName(name, version)
// and gives that path; pSizeInBytes is the expected size (-1 when unknown).
// Ctrl+C meanwhile deletes the partial file and ends the run with status 1.
std::string DownloadProductInPlace(const ProductInfo& productInfo, const std::string& pRepo, int64_t pSizeInBytes);

// The interrupt clean-up of a distribution download: tells the user, deletes
// the partial file and ends the run with status 1 (it throws utils::Exit,
// which the interrupt guard turns into the end of the process).
[[noreturn]] void cleanupIfPDownloadInterrupted(const ProductInfo& productInfo, const std::string& path);

// Whether two hexadecimal digests are the same, in any letter case.
bool SameMD5(std::string_view a, std::string_view b);

// True when the file's MD5 equals md5String, compared without regard to case.
bool IsMD5Equal(const std::string& filePath, const std::string& md5String);

}  // namespace utils
