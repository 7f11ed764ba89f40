/*
 * Turns a prepared Reply into an httplib response and holds the service-wide stop flag. Whole
 * in-memory replies are set as content directly, file replies are streamed through a provider that
 * reads 64 KiB chunks at the offsets asked for, and the broken-off modes use a provider that sends
 * up to a limit and then returns false. RequestStop sets an atomic flag that SleepUnlessStopping
 * polls every 50 ms, so delays and stalls end soon after shutdown begins.
 */
#include "send.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <thread>
#include <vector>

namespace service {

namespace {

std::atomic<bool> stopping{false};

constexpr size_t kChunk = 64 * 1024;

// The bytes of a reply body, from memory or from a file read at the offsets asked for.
class BodySource {
 public:
  // The file size comes from seeking to its end; a file that cannot be opened gives tellg -1,
  // clamped to 0, so it goes out as empty.
  explicit BodySource(const Reply& reply) : text_(reply.body) {
    if (!reply.file.empty()) {
      file_ = std::make_unique<std::ifstream>(reply.file, std::ios::binary);
      file_->seekg(0, std::ios::end);
      size_ = static_cast<int64_t>(file_->tellg());
      if (size_ < 0) size_ = 0;
    } else {
      size_ = static_cast<int64_t>(text_.size());
    }
  }

  int64_t size() const { return size_; }

  // Writes up to one chunk from offset, no further than limit; false when nothing could be sent.
  bool writeChunk(size_t offset, int64_t limit, httplib::DataSink& sink) {
    // The length is the smaller of one chunk and what is left before limit, e.g. offset 131072
    // with limit 150000 gives 18928 bytes.
    size_t length = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(kChunk), limit - int64_t(offset)));
    if (!file_) return sink.write(text_.data() + offset, length);
    buffer_.resize(length);
    // Clearing a fail or eof state left by an earlier read lets the seek work.
    file_->clear();
    file_->seekg(static_cast<std::streamoff>(offset));
    file_->read(buffer_.data(), static_cast<std::streamsize>(length));
    // A file that shrank after its size was taken yields nothing here, and false ends the
    // response.
    if (file_->gcount() <= 0) return false;
    return sink.write(buffer_.data(), static_cast<size_t>(file_->gcount()));
  }

 private:
  std::string text_;
  std::unique_ptr<std::ifstream> file_;
  std::vector<char> buffer_;
  int64_t size_ = 0;
};

}  // namespace

void RequestStop() { stopping = true; }

bool Stopping() { return stopping; }

void SleepUnlessStopping(double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  // Polling in 50 ms steps bounds how long a stop waits behind a delay.
  while (!stopping && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

void SendReply(const Reply& reply, httplib::Response& res) {
  res.status = reply.status;
  for (const auto& [name, value] : reply.headers) res.set_header(name, value);
  // An empty contentType falls back to application/octet-stream wherever content or a file body is
  // sent.
  std::string type = reply.contentType.empty() ? "application/octet-stream" : reply.contentType;

  if (reply.mode == BodyMode::Whole) {
    if (reply.file.empty()) {
      // An empty in-memory body sets no content, only the reply's own content type if it has one.
      if (!reply.body.empty()) {
        res.set_content(reply.body, type);
      } else if (!reply.contentType.empty()) {
        res.set_header("Content-Type", reply.contentType);
      }
      return;
    }
    auto source = std::make_shared<BodySource>(reply);
    // An empty file gets only a Content-Type and no provider.
    if (source->size() == 0) {
      res.set_header("Content-Type", type);
      return;
    }
    res.set_content_provider(static_cast<size_t>(source->size()), type,
                             [source](size_t offset, size_t length, httplib::DataSink& sink) {
                               return source->writeChunk(offset, static_cast<int64_t>(offset + length), sink);
                             });
    return;
  }

  // Broken-off bodies: the headers announce a length of their own, the provider sends less
  // (or waits), and returning false makes the server drop the connection.
  auto source = std::make_shared<BodySource>(reply);
  // LengthOverride sends the whole body under the fault's header value; Stall and Truncate
  // announce the true size but stop at cutAfter clamped into 0..size, e.g. cutAfter 500 on a
  // 200-byte body sends all 200 and still drops.
  int64_t limit = source->size();
  if (reply.mode == BodyMode::LengthOverride) {
    res.set_header("Content-Length", reply.lengthHeader);
  } else {
    res.set_header("Content-Length", std::to_string(source->size()));
    limit = std::clamp<int64_t>(reply.cutAfter, 0, source->size());
  }
  BodyMode mode = reply.mode;
  double stallSeconds = reply.stallSeconds;
  // This provider form has no length, so httplib keeps calling it with growing offsets; past
  // limit, Stall first sleeps stallSeconds and then both modes end.
  res.set_content_provider(type, [source, limit, mode, stallSeconds](size_t offset, httplib::DataSink& sink) {
    if (static_cast<int64_t>(offset) < limit) return source->writeChunk(offset, limit, sink);
    if (mode == BodyMode::Stall) SleepUnlessStopping(stallSeconds);
    return false;
  });
}

}  // namespace service
