/*
 * Fetches a product archive from the update service into a directory, and compares MD5 digests.
 * GetProductSize probes the download link for its Content-Length. DownloadProductInPlace then
 * streams the body into a file while DownloadProgressReader feeds progress lines to a LiveWriter.
 * An interrupt handler set up for the transfer deletes the partial file, and any failure removes
 * the file and ends the run through the message functions.
 */
#include "utils/productdownload.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "utils/fileops.h"
#include "utils/hash.h"
#include "utils/interrupt.h"
#include "utils/messages.h"
#include "utils/paths.h"
#include "utils/request.h"
#include "utils/updatefiles.h"

namespace utils {

namespace {

constexpr const char* notAvailable = "unable to download as the distribution is not available.";

std::string productLabel(const ProductInfo& p) { return p.PName + "-" + p.PVersion; }

// Removes a file; a file already gone is no failure.
Error removeFile(const std::string& path) {
  // ENOENT means the file is already gone, which counts as success.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) return OsError("remove", path, errno);
  return std::nullopt;
}

}  // namespace

void DownloadProgressReader::Read(size_t count) {
  // A line is written only after ProgressPrintInterval bytes have arrived since the last one, and
  // printInterval then restarts at zero; a smaller body prints no line from here.
  total += int64_t(count);
  printInterval += int64_t(count);
  if (printInterval < ProgressPrintInterval) return;
  // An empty totalExpected means the size was unknown (-1), so the line shows only the bytes
  // received so far.
  if (totalExpected.empty())
    Write(Format("Downloading product %v-%v... [%v]\n", productInfo.PName, productInfo.PVersion,
                 ConvertBytesToReadableFormat(total)));
  else
    Write(Format("Downloading product %v-%v... [%v/%v]\n", productInfo.PName, productInfo.PVersion,
                 ConvertBytesToReadableFormat(total), totalExpected));
  printInterval = 0;
}

void DownloadProgressReader::Write(std::string_view text) {
  if (writer) writer->Write(text);
}

int64_t GetProductSize(const ProductInfo& productInfo) {
  Logf("Getting the size of the product %v...\n", productLabel(productInfo));
  Reply reply = InvokeDownloadRequest(productInfo.DownloadURL, productInfo.JWT, ProductSizeProbeTimeLimit);
  // A 404 ends the run; any other status goes on to the header.
  if (reply.StatusCode() == 404) HandleErrorAndExit(notAvailable);
  int64_t size = -1;
  if (std::optional<std::string> header = reply.Header("Content-Length")) {
    errno = 0;
    char* end = nullptr;
    // strtoll accepts leading space and stops at trailing junk. The checks refuse both, as well as
    // overflow (errno) and an empty header, and leave the size at -1.
    long long v = std::strtoll(header->c_str(), &end, 10);
    if (header->empty() || errno != 0 || *end != '\0' || std::isspace(static_cast<unsigned char>((*header)[0])))
      Logf("Unable to determine size of the product from %v\n", *header);
    else
      size = v;
  }
  reply.Close();
  return size;
}

std::string DownloadProductInPlace(const ProductInfo& productInfo, const std::string& pRepo, int64_t pSizeInBytes) {
  Reply reply = InvokeDownloadRequest(productInfo.DownloadURL, productInfo.JWT, ProductDownloadTimeLimit);
  if (reply.StatusCode() == 404) HandleErrorAndExit(notAvailable);
  const std::string expected = pSizeInBytes == -1 ? "" : ConvertBytesToReadableFormat(pSizeInBytes);

  const std::string fileName = GetProductFileName(productInfo.PName, productInfo.PVersion);
  // The name the service gives must stay one element inside the target directory.
  RequireServiceName(fileName);
  const std::string path = JoinPath(pRepo, fileName);
  // O_NOFOLLOW refuses a symbolic link as the last element, and O_TRUNC empties an older file of
  // the same name.
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) HandleErrorAndExit(Format("unable to create file '%v'", path), OsError("open", path, errno));

  // The handler captures copies of the product and the path, and it is released only after the
  // body is stored.
  auto guard = HandleInterrupts([productInfo, path] { cleanupIfPDownloadInterrupted(productInfo, path); });
  LiveWriter live(stderr);
  live.Start();
  DownloadProgressReader reader{&live, productInfo, expected};
  Error err = reply.WriteBodyTo(fd, [&reader](size_t n) { reader.Read(n); }, path);
  // A file that cannot be closed may not hold what was written.
  if (::close(fd) != 0 && !err) err = OsError("close", path, errno);
  if (err) {
    live.Stop();
    Logln("there is an error reading the response from Orvex Update");
    Logf("Unable to store the downloaded product to the file : %v. Reason: %v\n", path, *err);
    if (Error rmErr = removeFile(path))
      HandleErrorAndExit(Format("unable to delete the file, '%v'. Please delete the file manually.", path), rmErr);
    // A file that could not be written (a full disk) is this machine's problem, not the
    // service's: say so, instead of sending the user to look at the connection.
    const std::string writeFailed = "write " + path + ": ";
    const std::string closeFailed = "close " + path + ": ";
    // Only texts that start with "write <path>: " or "close <path>: " are reported as a local
    // write failure; any other is treated as a connection problem.
    if (err->rfind(writeFailed, 0) == 0 || err->rfind(closeFailed, 0) == 0)
      HandleErrorAndExit(Format("unable to write to file '%v'", path), err);
    HandleUnableToConnectErrorAndExit(err);
  }
  // On a non-terminal stream this replaces whatever progress was pending, so it is the only line
  // written there.
  live.Write(Format("Downloading product %v-%v...", productInfo.PName, productInfo.PVersion));
  live.Flush();
  live.Stop();
  guard->Release();
  PrintMessage("\n");
  reply.Close();
  return path;
}

void cleanupIfPDownloadInterrupted(const ProductInfo& productInfo, const std::string& path) {
  std::fflush(stdout);
  std::fputs("Interrupt signal received. Deleting the temp files...\n\n", stderr);
  std::fflush(stderr);
  Logf("Interrupt signal received while downloading product: %v-%v. Deleteting the product file.\n",
       productInfo.PName, productInfo.PVersion);
  if (Error err = removeFile(path))
    HandleErrorAndExit(Format("unable to delete the file, '%v'. Please delete the file manually.", path), err);
  // The run ends here even when the deletion succeeded.
  throw Exit{ExitFailure};
}

// Digests of equal length are compared without regard to case, so "AB" matches "ab".
bool SameMD5(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
  return true;
}

bool IsMD5Equal(const std::string& filePath, const std::string& md5String) {
  return SameMD5(CalculateMD5(filePath), md5String);
}

}  // namespace utils
