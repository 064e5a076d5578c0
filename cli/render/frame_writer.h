// Writes a sequence's frames on a few threads at once, each to its temporary
// file, and puts them in place in frame order: a sequence that fails or is
// interrupted leaves its first frames complete and no gap among them.
#pragma once

#include <cstddef>
#include <deque>
#include <future>
#include <memory>
#include <string>

#include "image_writer.h"
#include "replace_file.h"

namespace cli {

struct RenderedFrame;

class FrameWriter {
 public:
  // At most `inFlight` frames are held for writing at once, so that memory
  // stays a few frames whatever the sequence's length.
  FrameWriter(std::size_t inFlight, WriteOptions options);
  // Puts the frames still being written in place, in order, unless one
  // before them failed; those not put in place are removed.
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Starts writing `frame` to `path`. While `inFlight` frames are being
  // written, first waits for the oldest and puts it in place; its error, if
  // any, is thrown here.
  void Write(const std::string& path, RenderedFrame frame);
  // Waits for every frame and puts each in place, in order.
  void Finish();

 private:
  void PlaceOldest();

  std::size_t inFlight_;
  bool failed_ = false;  // a frame could not be written: none after it goes in place
  WriteOptions options_;
  std::deque<std::future<std::unique_ptr<PendingFile>>> writing_;
};

}  // namespace cli
