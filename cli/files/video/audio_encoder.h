// A source's audio stream re-encoded into a video file, for a container
// that does not take its codec: the samples the decoder process decoded
// from it, encoded in the command and muxed beside the frames. Its format
// (rate, channels, samples) is the encoder's own nearest to the source's,
// and its timing follows the source's timestamps: a gap is filled with
// silence, an overlap cut, so that the sound stays with the picture.
#pragma once

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
}

#include <cstdint>
#include <string>

#include "image_file.h"
#include "video/media_streams.h"

namespace cli {

// The packets `encoder` has ready, into `stream` of `muxer`: 0 once it
// wants more or has ended, else FFmpeg's error, `writing` telling whether
// muxing (not encoding) failed. Shared by the video's encoder and the audio's.
int MuxPackets(AVCodecContext* encoder, AVStream* stream, AVFormatContext* muxer, AVPacket* packet,
               bool& writing);

class AudioEncoder {
 public:
  AudioEncoder() = default;
  AudioEncoder(const AudioEncoder&) = delete;
  AudioEncoder& operator=(const AudioEncoder&) = delete;
  ~AudioEncoder();

  // `codec` set up for `source`'s stream, in a new stream of `muxer` whose
  // header is not yet written. Each call returns false, with Error(), on
  // failure.
  bool Open(const AVCodec* codec, const CodecParameters& source, AVFormatContext* muxer);
  // What WriteSamples takes.
  const PcmFormat& Format() const { return format_; }
  // "AAC, 96 kb/s a channel", for notes.
  std::string Described() const;
  // Samples placed by their pts; a gap before them filled with silence up
  // to `until` seconds at the most, the picture's end so far.
  bool Write(const PcmBlock& block, Rational until);
  // The samples left and the encoder's delay, before the trailer.
  bool Finish();
  std::string Error() const { return note_.Why(); }

 private:
  bool Fail(const std::string& step, int code);
  bool Queue(const std::uint8_t* const* planes, int samples);
  bool QueueSilence(std::int64_t samples);
  bool EncodeQueued(bool all);
  bool Send(const AVFrame* frame);

  PcmFormat format_;
  AVCodecContext* encoder_ = nullptr;
  AVStream* stream_ = nullptr;
  AVFormatContext* muxer_ = nullptr;
  AVAudioFifo* fifo_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  int frameSize_ = 0;           // samples a frame the encoder takes
  std::int64_t queued_ = 0;     // samples given to the encoder or waiting: the next one's time
  std::int64_t encoded_ = 0;    // samples handed to the encoder
  const char* described_ = "";  // the codec's name for people
  int bitRatePerChannel_ = 0;
  FailureNote note_;
};

}  // namespace cli
