// The decoder's budgets, set before each request: address space from the
// images it has open, CPU time from the request's image. The limits are soft
// ones, so that the next request may raise them again; a decoder past its
// CPU time ends by SIGXCPU, one past its address space fails to allocate.
#pragma once

#include <cstdint>

#include "image_file.h"
#include "video/media_streams.h"

namespace cli::decoder {

class Limits {
 public:
  // Taken once the library is loaded: what its code and data already hold.
  Limits();

  // A request that parses a file of `fileBytes` whose image is not known
  // yet.
  void ForOpening(std::uint64_t fileBytes);
  // A read of `header`'s pixels, with `openBytes` held by every open image.
  void ForReading(const ImageHeader& header, std::uint64_t openBytes);
  // Loading a library on demand: what it maps is none of a file's doing.
  void ForLoading();
  // What is in use taken again, once such a library is loaded.
  void Rebase();
  // Opening a video: its container parsed, its packets indexed, its
  // decoder's threads started.
  void ForOpeningVideo(std::uint64_t fileBytes);
  // A read that decodes `frames` frames of `format`, with `openBytes` held
  // by every open image and video.
  void ForReadingVideo(const VideoFormat& format, std::int64_t frames, std::uint64_t openBytes);
  // Whether the address space of the last request was cut short by the
  // command's own limit (ulimit -v): running out of it is then the
  // machine's lack of memory, not the file's excess.
  bool CutByTheCommandsLimit() const { return cut_; }

  // What an open image may take beyond the opening's: twice its samples as
  // float, the reader's band and the library's own copy.
  static std::uint64_t ImageBytes(const ImageHeader& header);
  // What an open video may take: its opening's, and the frames its decoder
  // holds (references, one per thread in flight) as 16-bit RGBA.
  static std::uint64_t VideoBytes(const VideoFormat& format);

 private:
  void LimitAddressSpace(double bytes);

  std::uint64_t baseBytes_;
  bool cut_ = false;
};

}  // namespace cli::decoder
