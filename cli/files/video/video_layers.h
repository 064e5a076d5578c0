// A video's frames as the layers of a render: each read in the decoder
// process, converted to RGBA there, and timed by its own timestamp on the
// host's clock (frame 0 at time 0, the stream's time base as the scale).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "file_identity.h"
#include "image_reader.h"
#include "video/isolated_video.h"

namespace cli {

class VideoLayers {
 public:
  // The file's video stream `stream`; a file error naming the file when
  // it cannot be read.
  VideoLayers(const std::string& path, int stream);

  const std::string& Path() const { return path_; }
  const VideoFormat& Format() const { return video_.Format(); }
  // For a writer that copies the file's audio.
  IsolatedVideo& Video() { return video_; }

  // Frame `index` at `depth` (by default the video's own) and 1/downsample
  // resolution, as ReadLayer reads an image, turned upright by the stream's
  // display matrix. The first layer read carries the video's notes. A file
  // error naming the file and the frame when it cannot be decoded, and one
  // saying so when the file was rewritten in place since it was opened: its
  // decoder would read neither the old file nor the new one. One read at a
  // time.
  Layer Read(std::int64_t index, std::optional<sim::Depth> depth, int downsample);

 private:
  std::string Said(const std::string& note) const;

  std::string path_;
  FileIdentity opened_;  // the file as it was opened
  IsolatedVideo video_;
  VideoFrame frame_;    // the last frame read, its memory kept for the next
  bool noted_ = false;  // the video's notes are on a layer
};

}  // namespace cli
