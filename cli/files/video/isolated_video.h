// A video read in the decoder process (solvane-decode), where FFmpeg's
// libraries run: the command's side of it. Every reply is checked; a
// decoder that ends on the file fails it saying why (DecoderProcess's
// Failure), and the next file is read by a fresh decoder. One call at a
// time is answered, from any thread.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "decoder_channel.h"
#include "video/video_reader.h"

namespace cli {

class DecoderProcess;

class IsolatedVideo {
 public:
  IsolatedVideo() = default;
  IsolatedVideo(const IsolatedVideo&) = delete;
  IsolatedVideo& operator=(const IsolatedVideo&) = delete;
  ~IsolatedVideo();

  // The file's video stream `stream`, counted from 0 among its video
  // streams. Each call returns false, with Error() saying why, on failure.
  bool Open(const std::string& path, int stream);
  const VideoFormat& Format() const { return format_; }
  // The file's audio streams, as a writer copies them.
  const std::vector<CodecParameters>& AudioStreams() const { return audio_; }
  // Frame `index`, 0 to frameCount - 1, as RGBA rows at the format's samples.
  bool ReadFrame(std::int64_t index, VideoFrame& frame);
  // The audio streams' next packets in the file's order, about `bytes` at
  // most but at least one; none once there are no more.
  bool ReadAudioPackets(std::size_t bytes, std::vector<MediaPacket>& packets);
  // The samples of packets of audio stream `stream`, decoded in the decoder
  // as `format`; `anew` starts the stream's decoder afresh. No packets:
  // whether its decoder opens.
  bool DecodeAudio(int stream, bool anew, const PcmFormat& format,
                   const std::vector<MediaPacket>& packets, std::vector<PcmBlock>& blocks);
  std::string Error() const;

 private:
  template <typename More>
  bool Ask(const decoder::Message& request, More more);

  std::shared_ptr<DecoderProcess> decoder_;
  std::uint32_t id_ = 0;
  std::string given_;  // the path as the command was given it
  VideoFormat format_;
  std::vector<CodecParameters> audio_;
  mutable std::mutex mutex_;
  std::string error_;
};

}  // namespace cli
