#include "video/video_output.h"

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "command_error.h"
#include "quoted_text.h"
#include "standard_error.h"
#include "video/video_containers.h"
#include "video/video_frame_samples.h"
#include "video/video_library.h"
#include "world_samples.h"

namespace cli {
namespace {

VideoEncoding EncodingFor(const std::string& path, const VideoOutputOptions& options) {
  const VideoContainer* container = VideoContainerOf(path);
  if (!container) throw FileError("cannot write " + QuotedPath(path) + ": no video container");
  return {container->muxer, options.codec.empty() ? container->defaultCodec : options.codec,
          container->audioCodec, options.quality};
}

// A writer of the video library; a file error naming the path when the
// library cannot be loaded.
std::unique_ptr<VideoFileWriter> NewWriter(const std::string& path) {
  const sim::Result<const VideoFunctions*> library = VideoLibrary();
  if (!library) throw FileError("cannot write " + QuotedPath(path) + ": " + library.Error());
  return (*library)->newWriter();
}

// a < b for rates and times of positive denominators.
bool Before(const Rational& a, const Rational& b) {
  // Cross-multiplied in 128 bits, so the comparison is exact and 64-bit terms cannot overflow it:
  // 1/24 comes before 1001/24000 because 24000 < 24024. Equal times are not before each other.
  return static_cast<__int128>(a.num) * b.den < static_cast<__int128>(b.num) * a.den;
}

// One frame at `rate` in ticks of `base`, rounded, at least one.
std::int64_t FrameTicks(const Rational& base, const Rational& rate) {
  if (rate.num <= 0 || rate.den <= 0) return 1;
  const __int128 ticks = (static_cast<__int128>(base.den) * rate.den * 2 +
                          static_cast<__int128>(base.num) * rate.num) /
                         (static_cast<__int128>(base.num) * rate.num * 2);
  return static_cast<std::int64_t>(std::clamp<__int128>(ticks, 1, std::int64_t{1} << 32));
}

}  // namespace

void CheckVideoWritable(const std::string& path, const VideoOutputOptions& options) {
  const VideoEncoding encoding = EncodingFor(path, options);
  const std::unique_ptr<VideoFileWriter> writer = NewWriter(path);
  if (!writer->Check(encoding)) {
    // The error names the path when the container's default encoder was used, and --codec when the
    // user chose one.
    throw UsageError((options.codec.empty() ? QuotedPath(path) : std::string("--codec")) + ": " +
                     writer->Error());
  }
  if (options.quality) {
    const std::optional<QualityScale> scale = writer->Quality(encoding);
    if (!scale) {
      throw UsageError("--compression: " + encoding.codec + " video (" + QuotedPath(path) +
                       ") is lossless and has no quality levels");
    }
    if (*options.quality < scale->low || *options.quality > scale->high) {
      throw UsageError("--compression: " + encoding.codec + " takes a " + scale->name + " of " +
                       std::to_string(scale->low) + " to " + std::to_string(scale->high) +
                       " (lower is better), not " + std::to_string(*options.quality));
    }
  }
  std::filesystem::path directory = std::filesystem::path(path).parent_path();
  if (directory.empty()) directory = ".";
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error)) {
    throw FileError("cannot write " + QuotedPath(path) + ": no directory " +
                    QuotedPath(directory.string()));
  }
}

bool VideoKeepsAlpha(const std::string& path, const VideoOutputOptions& options) {
  // No frame exists yet, so the layout is asked for at a fixed size and depth, and only its alpha
  // is used.
  return NewWriter(path)->Layout(EncodingFor(path, options), 1920, 1080, SampleType::k8).alpha;
}

// A limit of 0 would leave Write waiting for room that never comes, hence at least 1. The encoding
// is worked out from the path and options members, which are declared, and so initialised, before
// it.
VideoOutput::VideoOutput(std::string path, VideoOutputOptions options, std::size_t queued,
                         MediaPacketSource* audio)
    : path_(std::move(path)),
      options_(std::move(options)),
      queued_(std::max<std::size_t>(1, queued)),
      audio_(audio),
      encoding_(EncodingFor(path_, options_)) {}

VideoOutput::~VideoOutput() {
  if (finished_) return;
  {
    const std::lock_guard lock(mutex_);
    abandoned_ = true;
  }
  try {
    Stop();
  } catch (const std::exception&) {
    // Its error was thrown from Write already, or the render's own is on its way.
  }
  // Said once a frame was rendered for it: a file refused before then has
  // its own error.
  if (file_ && handed_) {
    WriteStderr("solvane: note: " + QuotedPath(path_) +
                " is not written: a video appears only once all its frames are in\n");
  }
}

void VideoOutput::Write(std::unique_ptr<sim::World> frame, std::optional<Rational> time) {
  std::unique_lock lock(mutex_);
  if (!thread_.joinable()) {
    thread_ = std::thread([this] { Encode(); });
    handed_ = true;
  }
  changed_.wait(lock, [this] { return failure_ || frames_.size() < queued_; });
  if (failure_) {
    lock.unlock();
    Stop();
  }
  frames_.push_back({std::move(frame), time});
  changed_.notify_all();
}

void VideoOutput::Finish() {
  Stop();
  if (!file_) return;  // no frame was rendered
  CopyPacketsBefore(end_);
  Check(writer_->Close());
  if (!sink_->Flush()) throw FileError("cannot write " + QuotedPath(path_) + ": " + sink_->Error());
  writer_.reset();
  quiet_.reset();
  file_->Commit();
  finished_ = true;
}

void VideoOutput::Stop() {
  {
    const std::lock_guard lock(mutex_);
    ending_ = true;
    changed_.notify_all();
  }
  if (thread_.joinable()) thread_.join();
  // Read without the lock because the thread has been joined. The exchange clears the failure, so
  // that the destructor's own Stop does not throw it a second time.
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

void VideoOutput::Encode() {
  try {
    for (;;) {
      Queued frame;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return ending_ || !frames_.empty(); });
        // Ended by an error elsewhere: the frames left are dropped.
        if (frames_.empty() || abandoned_) return;
        frame = std::move(frames_.front());
        frames_.pop_front();
        changed_.notify_all();
      }
      EncodeFrame(frame);
    }
  } catch (...) {
    const std::lock_guard lock(mutex_);
    failure_ = std::current_exception();
    frames_.clear();
    changed_.notify_all();
  }
}

void VideoOutput::Prepare(int width, int height, sim::Depth depth) {
  OpenFor(width, height, SampleTypeOf(depth));
}

void VideoOutput::EncodeFrame(const Queued& frame) {
  const sim::World& world = *frame.world;
  const SampleType rendered = SampleTypeOf(world.depth());
  if (!file_ || (encoded_ == 0 &&
                 (world.width() != width_ || world.height() != height_ || rendered != rendered_))) {
    OpenFor(world.width(), world.height(), rendered);
  }
  if (world.width() != width_ || world.height() != height_) {
    throw FileError("cannot write " + QuotedPath(path_) + ": frame " + std::to_string(encoded_) +
                    " is " + std::to_string(world.width()) + "x" + std::to_string(world.height()) +
                    ", the video's frames are " + std::to_string(width_) + "x" +
                    std::to_string(height_));
  }
  const std::int64_t pts = PtsOf(frame);
  const Rational base = TimeBase();
  // The source's audio up to the frame's time, and after the last frame up
  // to one frame's length beyond it.
  const Rational time{pts * base.num, base.den};
  CopyPacketsBefore(time);
  end_ = {(pts + FrameTicks(base, options_.frameRate)) * base.num, base.den};
  Check(writer_->WriteFrame(
      [&](int y, int rows) {
        VideoFrameSamples(world, layout_.sampleType, layout_.alpha, options_.background, y, rows,
                          samples_);
        return static_cast<const void*>(samples_.data());
      },
      pts));
  ++encoded_;
  // A full disk ends the render at once, not at its last frame.
  if (!sink_->Flush()) throw FileError("cannot write " + QuotedPath(path_) + ": " + sink_->Error());
}

// The frames' time base: the source's clock, or one frame at the rate.
Rational VideoOutput::TimeBase() const {
  return options_.timeBase.num > 0 ? options_.timeBase
                                   : Rational{options_.frameRate.den, options_.frameRate.num};
}

// The frame's timestamp, from the first frame: its own time on the source's
// clock, else its number.
std::int64_t VideoOutput::PtsOf(const Queued& frame) {
  if (options_.timeBase.num <= 0 || !frame.time) return encoded_;
  if (!first_) first_ = frame.time;
  const Rational base = options_.timeBase;
  // (time - first) / base, each term below 2^63: 128 bits hold the products.
  const __int128 num = static_cast<__int128>(frame.time->num) * first_->den -
                       static_cast<__int128>(first_->num) * frame.time->den;
  const __int128 den = static_cast<__int128>(frame.time->den) * first_->den;
  return static_cast<std::int64_t>(num * base.den / (den * base.num));
}

void VideoOutput::OpenFor(int width, int height, SampleType rendered) {
  // A file prepared for another size goes first.
  writer_.reset();
  quiet_.reset();
  sink_.reset();
  file_.reset();
  width_ = width;
  height_ = height;
  rendered_ = rendered;
  file_ = std::make_unique<PendingFile>(path_);
  sink_ = std::make_unique<FileSink>(file_->Open());
  quiet_ = std::make_unique<QuietStderr>();
  writer_ = NewWriter(path_);
  layout_ = writer_->Layout(encoding_, width_, height_, rendered);
  VideoStreamSetup setup{width_, height_, options_.frameRate, options_.timeBase, rendered, {}, {}};
  if (audio_) {
    setup.copied = audio_->Streams();
    for (std::size_t i = 0; i < setup.copied.size(); ++i) {
      setup.decodable.push_back(audio_->Decodes(static_cast<int>(i)));
    }
  }
  Check(writer_->Open(encoding_, setup, sink_.get()));
  for (const std::string& note : writer_->Notes()) WriteStderr("solvane: note: " + note + "\n");
}

void VideoOutput::CopyPacketsBefore(Rational time) {
  if (!audio_) return;
  const std::vector<CodecParameters>& streams = audio_->Streams();
  for (;;) {
    if (!held_) {
      MediaPacket next;
      if (!audio_->Next(next)) {
        if (!audio_->Error().empty()) {
          throw FileError("cannot copy the source's audio into " + QuotedPath(path_) + ": " +
                          audio_->Error());
        }
        return;
      }
      held_ = std::move(next);
    }
    const std::size_t stream = static_cast<std::size_t>(held_->stream);
    const Rational base = stream < streams.size() ? streams[stream].timeBase : Rational{0, 1};
    if (!Before(Rational{held_->dts * base.num, base.den}, time)) return;
    if (const std::optional<PcmFormat> pcm = writer_->Reencoded(held_->stream)) {
      Reencode(*held_, *pcm, time);
    } else {
      Check(writer_->WritePacket(*held_));
    }
    held_.reset();
  }
}

// A packet of a stream the container does not take as it is: decoded where
// the source is read, its samples encoded here, silence reaching no further
// than the picture written.
void VideoOutput::Reencode(const MediaPacket& packet, const PcmFormat& format, Rational until) {
  const auto stream = static_cast<std::size_t>(packet.stream);
  if (decoding_.size() <= stream) decoding_.resize(stream + 1, false);
  if (!audio_->Decode(packet, format, !decoding_[stream], decoded_)) {
    throw FileError("cannot carry the source's audio into " + QuotedPath(path_) + ": " +
                    audio_->Error());
  }
  decoding_[stream] = true;
  for (const PcmBlock& block : decoded_) Check(writer_->WriteSamples(packet.stream, block, until));
}

void VideoOutput::Check(bool done) {
  if (!done) throw FileError("cannot write " + QuotedPath(path_) + ": " + writer_->Error());
}

}  // namespace cli
