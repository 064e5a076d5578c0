// A render's frames written into one video file: encoded on a thread of
// their own, in frame order, handed over through a queue of a few frames,
// into a temporary file beside the output that is renamed once the file is
// complete. A failure or an interrupt leaves no part of the video behind.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "byte_sinks.h"
#include "compositing.h"
#include "replace_file.h"
#include "standard_error.h"
#include "video/media_packet_source.h"
#include "video/video_file_writer.h"
#include "world.h"

namespace cli {

// A video file's rate when neither the command line nor a source gives one:
// the cinema's 24 frames per second, the rate most effects work is timed in.
constexpr Rational kDefaultVideoRate{24, 1};

// How a video output is written, from the command line (and the source).
struct VideoOutputOptions {
  std::string codec;           // --codec; empty: the container's default
  std::optional<int> quality;  // --compression: the encoder's CRF or qscale
  Rational frameRate = kDefaultVideoRate;
  // A video source's clock, 1/timeScale: each frame is written at its own
  // time, as the source has it (variable rate kept); 0/1 for frames at the
  // frame rate.
  Rational timeBase{0, 1};
  Backdrop background{};  // behind the picture of an encoding without alpha
};

// Before a render: a usage error for an encoder FFmpeg lacks, one the
// container does not take, or a --compression outside the encoder's
// scale; a file error when the path lies in no directory.
void CheckVideoWritable(const std::string& path, const VideoOutputOptions& options);

// Whether the video keeps a render's alpha.
bool VideoKeepsAlpha(const std::string& path, const VideoOutputOptions& options);

class VideoOutput {
 public:
  // At most `queued` rendered frames wait for the encoder. `audio`, when
  // given, outlives the output; its packets are copied beside the frames,
  // timed from the first frame.
  VideoOutput(std::string path, VideoOutputOptions options, std::size_t queued,
              MediaPacketSource* audio = nullptr);
  // Unfinished: stops encoding and removes the temporary file, saying so.
  ~VideoOutput();
  VideoOutput(const VideoOutput&) = delete;
  VideoOutput& operator=(const VideoOutput&) = delete;

  // Before the first frame: the file made, the encoder and muxer set up for
  // frames of this size and depth, so that what they refuse is said before
  // any frame is rendered. A first frame of another size sets them up anew.
  void Prepare(int width, int height, sim::Depth depth);
  // Hands the next frame to the encoder, waiting while the queue is full;
  // the encoder's error, if it met one, is thrown here. `time` is the
  // frame's on the source's clock, in seconds, for a source-timed output.
  void Write(std::unique_ptr<sim::World> frame, std::optional<Rational> time = std::nullopt);
  // Encodes the frames left, finishes the file and puts it in place.
  void Finish();

 private:
  struct Queued {
    std::unique_ptr<sim::World> world;
    std::optional<Rational> time;
  };
  void Encode();  // the encoding thread
  void EncodeFrame(const Queued& frame);
  std::int64_t PtsOf(const Queued& frame);
  Rational TimeBase() const;
  void OpenFor(int width, int height, SampleType rendered);
  void CopyPacketsBefore(Rational time);
  void Reencode(const MediaPacket& packet, const PcmFormat& format, Rational until);
  void Check(bool done);  // a file error with the writer's reason
  void Stop();            // ends the thread; rethrows its error
  std::string What() const;

  const std::string path_;
  const VideoOutputOptions options_;
  const std::size_t queued_;
  MediaPacketSource* const audio_;
  VideoEncoding encoding_;
  std::unique_ptr<PendingFile> file_;
  std::unique_ptr<FileSink> sink_;
  // Encoders that print to stderr themselves (x265) are kept from it while
  // the writer lives.
  std::unique_ptr<QuietStderr> quiet_;
  std::unique_ptr<VideoFileWriter> writer_;
  VideoLayout layout_;
  int width_ = 0, height_ = 0;
  SampleType rendered_ = SampleType::k8;
  std::int64_t encoded_ = 0;           // frames
  std::optional<Rational> first_;      // the first frame's time, of a source-timed output
  Rational end_{0, 1};                 // where the last frame ends, from the first
  std::vector<std::uint8_t> samples_;  // a band of the frame encoded, as the writer takes it
  std::optional<MediaPacket> held_;    // the next packet to copy, read ahead
  std::vector<bool> decoding_;         // by stream: its decoder started
  std::vector<PcmBlock> decoded_;      // a packet's samples, the buffer kept

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Queued> frames_;
  bool ending_ = false;     // no frame comes after those queued
  bool abandoned_ = false;  // nor are those queued encoded
  bool finished_ = false;
  bool handed_ = false;         // a frame was handed over
  std::exception_ptr failure_;  // the encoding thread's
  std::thread thread_;
};

}  // namespace cli
