// A video library for the decoder's tests, installed in bin/faults/ in
// place of the real one: a video whose contents begin
// "solvane-fault KIND STEP" makes the decoder go wrong for real at STEP
// (open or read), as decoder_faults.h says. Every other file goes to the
// real reader, and every video written to the real writer.
#include <string>

#include "decoder_faults.h"
#include "video/ffmpeg_audio_decoder.h"
#include "video/ffmpeg_video_reader.h"
#include "video/video_plugin.h"
#include "video/video_writer.h"

namespace {

using decoder_faults::Fault;
using decoder_faults::FaultOf;
using decoder_faults::GoWrong;

// A video of one 2x2 frame whose reading goes wrong.
class FaultyVideoReader final : public cli::VideoReader {
 public:
  bool Open(const std::string& path, int stream) override {
    fault_ = FaultOf(path);
    if (fault_.step == "open") {
      error_ = GoWrong(fault_.kind, fault_.directory);
      return false;
    }
    if (fault_.step == "read") {
      format_.width = format_.height = 2;
      format_.frameCount = 1;
      format_.timeBase = {1, 24};
      return true;
    }
    real_ = cli::MakeFfmpegVideoReader();
    return real_->Open(path, stream);
  }
  const cli::VideoFormat& Format() const override { return real_ ? real_->Format() : format_; }
  const std::vector<cli::CodecParameters>& AudioStreams() const override {
    return real_ ? real_->AudioStreams() : audio_;
  }
  bool ReadFrame(std::int64_t index, cli::VideoFrame& frame) override {
    if (real_) return real_->ReadFrame(index, frame);
    error_ = GoWrong(fault_.kind, fault_.directory);
    return false;
  }
  std::int64_t FramesToDecode(std::int64_t index) const override {
    return real_ ? real_->FramesToDecode(index) : 1;
  }
  bool ReadAudioPackets(std::size_t bytes, std::vector<cli::MediaPacket>& packets) override {
    return real_ ? real_->ReadAudioPackets(bytes, packets) : true;
  }
  std::string Error() const override { return real_ ? real_->Error() : error_; }

 private:
  Fault fault_;
  std::unique_ptr<cli::VideoReader> real_;
  cli::VideoFormat format_;
  std::vector<cli::CodecParameters> audio_;
  std::string error_;
};

std::unique_ptr<cli::VideoReader> MakeReader() { return std::make_unique<FaultyVideoReader>(); }

}  // namespace

extern "C" const cli::VideoFunctions* SolvaneVideo() {
  static constexpr cli::VideoFunctions kFunctions{cli::kVideoPluginVersion,
                                                  &cli::NewFFmpegVideoWriter, &MakeReader,
                                                  &cli::MakeFfmpegAudioDecoder};
  return &kFunctions;
}
