// What reading a video asks of the library that decodes it: the video
// stream's frames in presentation order as RGBA rows, and its file's audio
// packets as they stand, for a writer to copy. Implemented over FFmpeg in
// the video library, which only the decoder process loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "video/media_streams.h"

namespace cli {

// A decoded frame: width x height pixels of red, green, blue and straight
// alpha, at the format's sample type, rows from the top without padding.
struct VideoFrame {
  std::int64_t pts = 0;  // in the stream's time base
  std::vector<unsigned char> samples;
  std::string note;  // as the format's notes; said once, at the frame that needs it
};

// The bytes of one frame of `format`.
inline std::size_t FrameBytes(const VideoFormat& format) {
  return static_cast<std::size_t>(format.width) * static_cast<std::size_t>(format.height) * 4 *
         SampleBytes(format.sampleType);
}

// Each call returns false, with Error() saying why, when it cannot do what
// it was asked.
class VideoReader {
 public:
  virtual ~VideoReader() = default;

  // The file's video stream `stream`, counted from 0 among its video
  // streams, and the file's audio streams.
  virtual bool Open(const std::string& path, int stream) = 0;
  virtual const VideoFormat& Format() const = 0;
  virtual const std::vector<CodecParameters>& AudioStreams() const = 0;
  // Frame `index`, 0 to frameCount - 1: the next one decodes on, another
  // one is reached from the keyframe before it.
  virtual bool ReadFrame(std::int64_t index, VideoFrame& frame) = 0;
  // How many frames reading frame `index` decodes, for the decoder's budget.
  virtual std::int64_t FramesToDecode(std::int64_t index) const = 0;
  // The audio streams' next packets in the file's order, about `bytes` of
  // them at most but always one; none once the file has no more.
  virtual bool ReadAudioPackets(std::size_t bytes, std::vector<MediaPacket>& packets) = 0;
  virtual std::string Error() const = 0;
};

}  // namespace cli
