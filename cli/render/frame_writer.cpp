#include "frame_writer.h"

#include <algorithm>
#include <utility>

#include "frame_renderer.h"
#include "standard_error.h"

namespace cli {

FrameWriter::FrameWriter(std::size_t inFlight, WriteOptions options)
    : inFlight_(std::max<std::size_t>(1, inFlight)), options_(std::move(options)) {}

// Ended by another error (a frame that cannot be read): the frames rendered
// before it still go in place, in order, up to one that cannot be written,
// whose reason is told beside the error.
FrameWriter::~FrameWriter() {
  while (!writing_.empty() && !failed_) {
    try {
      PlaceOldest();
    } catch (const std::exception& error) {
      WriteStderr(std::string("solvane: ") + error.what() + "\n");
    }
  }
  // Frames after one that failed are dropped: each waits for its writer and
  // removes its file.
  while (!writing_.empty()) writing_.pop_back();
}

void FrameWriter::Write(const std::string& path, RenderedFrame frame) {
  while (writing_.size() >= inFlight_) PlaceOldest();
  writing_.push_back(std::async(
      std::launch::async, [path, frame = std::move(frame), options = options_]() mutable {
        std::unique_ptr<PendingFile> file =
            WriteTemporaryImage(path, *frame.world, frame.placement, options);
        // The world is not needed once encoded.
        frame.world.reset();
        return file;
      }));
}

void FrameWriter::Finish() {
  while (!writing_.empty()) PlaceOldest();
}

void FrameWriter::PlaceOldest() {
  std::future<std::unique_ptr<PendingFile>> oldest = std::move(writing_.front());
  writing_.pop_front();
  try {
    oldest.get()->Commit();
  } catch (...) {
    failed_ = true;
    throw;
  }
}

}  // namespace cli
