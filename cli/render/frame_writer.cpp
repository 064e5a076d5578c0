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

void FrameWriter::Write(const std::string& path, RenderedFrame frame, FrameBudget::Share share) {
  while (writing_.size() >= inFlight_) PlaceOldest();
  writing_.push_back(std::async(
      std::launch::async,
      [path, frame = std::move(frame), share = std::move(share), options = options_]() mutable {
        // The world, then its share, are freed as the encoding ends, also when it
        // fails: the future is kept until the frame's turn to be put in place.
        const FrameBudget::Share held = std::move(share);
        const RenderedFrame encoded = std::move(frame);
        return WriteTemporaryImage(path, *encoded.world, encoded.placement, options);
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
