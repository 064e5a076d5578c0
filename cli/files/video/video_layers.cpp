#include "video/video_layers.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "command_error.h"
#include "image_errors.h"

namespace cli {
namespace {

// A decoded frame behind the image file interface, so that it becomes a
// layer as every image does.
class FrameImage final : public ImageFileReader {
 public:
  FrameImage(const VideoFormat& format, const VideoFrame& frame) : frame_(frame) {
    header_.width = format.width;
    header_.height = format.height;
    header_.channels = 4;
    header_.alphaChannel = format.hasAlpha ? 3 : -1;
    header_.sampleType = format.sampleType;
    header_.orientation = format.orientation;
    if (format.pixelAspect.num > 0 && format.pixelAspect.den > 0) {
      header_.pixelAspect = static_cast<float>(static_cast<double>(format.pixelAspect.num) /
                                               static_cast<double>(format.pixelAspect.den));
    }
  }

  const ImageHeader& Header() const override { return header_; }

  // The frame's own samples: the layer asks for the frame's type and for
  // the first `channels` of its four.
  bool ReadRows(int begin, int end, int channels, SampleType type, void* data) override {
    if (type != header_.sampleType || channels < 1 || channels > 4) {
      return note_.Fail("the frame's samples cannot be read as asked");
    }
    const std::size_t sample = SampleBytes(type);
    const std::size_t pixels =
        static_cast<std::size_t>(header_.width) * static_cast<std::size_t>(end - begin);
    // Rows are packed, so row 2 of a 16-bit frame 100 pixels wide starts at byte 2 * 100 * 4 * 2 =
    // 1600.
    const unsigned char* in =
        frame_.samples.data() + static_cast<std::size_t>(begin) * header_.width * 4 * sample;
    auto* out = static_cast<unsigned char*>(data);
    if (channels == 4) {
      std::memcpy(out, in, pixels * 4 * sample);
      return true;
    }
    const std::size_t kept = static_cast<std::size_t>(channels) * sample;
    // The input steps over whole pixels while the output takes only their leading samples: 3 bytes
    // of each 4 for RGB at 8 bits.
    for (std::size_t p = 0; p < pixels; ++p, in += 4 * sample, out += kept) {
      std::copy_n(in, kept, out);
    }
    return true;
  }
  bool Finish() override { return true; }
  std::string Error() const override { return note_.Why(); }

 private:
  // Borrowed, not copied: the frame must outlive the image and not be decoded into while the image
  // is in use.
  const VideoFrame& frame_;
  ImageHeader header_;
  FailureNote note_;
};

// The frame's timestamp on the host's clock, which counts in 32 bits.
std::optional<ClockTime> ClockTimeOf(const VideoFormat& format, std::int64_t pts) {
  const Rational base = format.timeBase, rate = format.frameRate;
  constexpr std::int64_t kMax = std::numeric_limits<A_long>::max();
  if (base.den > kMax || base.num > kMax || pts < format.firstPts) return std::nullopt;
  const std::int64_t ticks = pts - format.firstPts;
  // Dividing the limit, rather than multiplying the ticks, keeps the test itself from overflowing.
  if (ticks > kMax / base.num) return std::nullopt;
  // One frame's duration in units of 1/base.den, rounded; 1 for a rate the
  // stream does not state. Each factor is below 2^31, so the product fits.
  std::int64_t timeStep = 1;
  if (rate.num > 0 && rate.den > 0 && rate.num <= kMax && rate.den <= kMax) {
    // At a time base of 1/90000 and 30000/1001 frames per second, (90000 * 1001 + 15000) / 30000
    // gives a step of 3003. The clamp lifts a step that rounds to 0 up to 1.
    timeStep = std::clamp<std::int64_t>((base.den * rate.den + rate.num / 2) / rate.num, 1, kMax);
  }
  return ClockTime{static_cast<A_long>(ticks * base.num), static_cast<A_long>(timeStep),
                   static_cast<A_u_long>(base.den)};
}

}  // namespace

VideoLayers::VideoLayers(const std::string& path, int stream)
    : path_(path), opened_(IdentityOf(path)) {
  if (!video_.Open(path, stream)) {
    throw FileError("cannot read '" + path + "': " + FirstLine(video_.Error()));
  }
  const VideoFormat& format = video_.Format();
  if (std::int64_t{format.width} * format.height > kMaxImagePixels) {
    throw FileError("cannot read '" + path + "': its frames of " + std::to_string(format.width) +
                    "x" + std::to_string(format.height) +
                    " pixels are larger than the command reads");
  }
}

std::string VideoLayers::Said(const std::string& note) const {
  return "'" + path_ + "' " + FirstLine(note);
}

Layer VideoLayers::Read(std::int64_t index, std::optional<sim::Depth> depth, int downsample) {
  VideoFrame& frame = frame_;
  if (!video_.ReadFrame(index, frame)) {
    throw FileError("cannot read '" + path_ + "': " + FirstLine(video_.Error()));
  }
  // The file rewritten in place, the decoder reads on in bytes of neither
  // version; replaced or removed, it keeps the one it opened. Checked after
  // the frame came, so that a change while it was decoded is seen too.
  const std::optional<FileIdentity> now = IdentityNow(path_);
  if (now && now->SameFileAs(opened_) && *now != opened_) {
    throw FileError("cannot read '" + path_ + "': it changed on disk while its frames were read");
  }
  FrameImage image(video_.Format(), frame);
  Layer layer = LayerOf(image, path_, depth, downsample);
  // The format's notes go with the first frame read, a frame's own with it.
  if (!noted_) {
    for (const std::string& note : video_.Format().notes) layer.notes.push_back(Said(note));
    noted_ = true;
  }
  if (!frame.note.empty()) layer.notes.push_back(Said(frame.note));
  layer.time = ClockTimeOf(video_.Format(), frame.pts);
  if (!layer.time) {
    throw FileError("cannot read '" + path_ + "': frame " + std::to_string(index) +
                    "'s timestamp lies beyond the host's clock");
  }
  return layer;
}

}  // namespace cli
