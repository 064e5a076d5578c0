// The decoder's side of the conversation: each request the command sends is
// answered through the OpenImageIO library, or for videos through the video
// library it loads at the first, under the limits its images and videos set.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "decoder/confined_thread.h"
#include "decoder/limits.h"
#include "decoder_channel.h"
#include "formats/openimageio_plugin.h"
#include "result.h"
#include "video/video_plugin.h"

namespace cli::decoder {

class Service {
 public:
  Service(Channel& channel, const OpenImageIOFunctions& library, Limits& limits)
      : channel_(channel), library_(library), limits_(limits) {}

  // One request answered; false once the command has gone or sent what
  // cannot be answered.
  bool ServeOne();

 private:
  struct OpenFile {
    std::unique_ptr<ImageFileReader> reader;
    std::uint64_t bytes;  // its share of the address space
  };

  // Its reader and audio decoders are used on its thread only, and go
  // before it.
  struct OpenVideo {
    std::unique_ptr<ConfinedThread> thread;
    std::unique_ptr<VideoReader> reader;
    std::uint64_t bytes;
    std::map<std::uint32_t, std::unique_ptr<AudioDecoder>> audio;  // by audio stream
  };

  bool Answer(Request request);
  bool ReadsAsNamed();
  bool Open();
  bool ReadRows();
  bool Finish();
  bool Close();
  bool OpenVideoFile();
  sim::Result<const VideoFunctions*> LoadVideoLibrary();
  bool ReadVideoFrame();
  bool ReadAudioPackets();
  bool DecodeAudio();
  OpenFile* Find(std::uint32_t id);
  OpenVideo* FindVideo(std::uint32_t id);
  std::uint64_t OpenBytes() const;
  bool Fail(const std::string& why);

  Channel& channel_;
  const OpenImageIOFunctions& library_;
  Limits& limits_;
  std::map<std::uint32_t, OpenFile> files_;
  std::map<std::uint32_t, OpenVideo> videos_;
  bool videoLoaded_ = false;
  VideoFrame frame_;  // the last frame sent, its buffer kept for the next
  std::uint32_t nextId_ = 1;
  std::vector<unsigned char> band_;
};

}  // namespace cli::decoder
