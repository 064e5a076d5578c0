// What the command asks of its video library to write a file: its own
// frames encoded, and packets of copied streams (a source's audio) muxed
// beside them. Only the command's own data pass through it: no input file
// is ever parsed in the command's process.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "image_file.h"
#include "video/media_streams.h"

namespace cli {

// The encoder and its quality, as the command line gives them.
struct VideoEncoding {
  std::string muxer;           // libavformat's name of the container
  std::string codec;           // libavcodec's name of the encoder
  std::string audioCodec;      // of the audio the container does not take as it is
  std::optional<int> quality;  // --compression, else the encoder's default
};

// What the library makes of an encoding for frames of a size and depth,
// known before any frame is encoded.
struct VideoLayout {
  std::string pixelFormat;                 // FFmpeg's name of the encoder's pixel format
  bool alpha = false;                      // the pixel format keeps alpha
  SampleType sampleType = SampleType::k8;  // k8 or k16: what WriteFrame takes
  ColourTags colour;                       // the tags of the conversion used
};

// The quality --compression gives an encoder: its CRF or quantiser scale.
struct QualityScale {
  std::string name;  // "CRF" or "qscale", for messages
  int low = 0, high = 0;
};

// The stream written: its frames' size and rate, and the streams copied.
struct VideoStreamSetup {
  int width = 0, height = 0;
  Rational frameRate;
  // Of WriteFrame's timestamps: frames timed by their source, as many a
  // second as they come; 0/1 for frame numbers at the frame rate.
  Rational timeBase{0, 1};
  SampleType sampleType = SampleType::k8;  // of the frames rendered
  std::vector<CodecParameters> copied;     // the source's audio streams to carry
  std::vector<bool> decodable;             // by stream: the source can decode it
};

// Check, then Open, WriteFrame for each frame in order (and WritePacket
// for the copied streams' packets between them), then Close. Each returns
// false, with Error() saying why, on failure; Check's errors are the
// command line's.
class VideoFileWriter {
 public:
  virtual ~VideoFileWriter() = default;

  // Whether the encoder exists, the container takes it and the quality lies
  // in its scale.
  virtual bool Check(const VideoEncoding& encoding) = 0;
  // The encoder's quality scale; empty for one without (lossless FFV1).
  virtual std::optional<QualityScale> Quality(const VideoEncoding& encoding) = 0;
  // What Open will make of frames of this size and depth.
  virtual VideoLayout Layout(const VideoEncoding& encoding, int width, int height,
                             SampleType rendered) = 0;
  // Writes the container's header through `sink`, which outlives the writer.
  virtual bool Open(const VideoEncoding& encoding, const VideoStreamSetup& setup,
                    ByteSink* sink) = 0;
  // Once open: for a stream of setup.copied that the container does not
  // take as it is, the format of the decoded samples WriteSamples takes to
  // re-encode it; empty for a stream copied packet by packet (WritePacket)
  // or dropped. The notes say what was re-encoded or dropped, and why.
  virtual std::optional<PcmFormat> Reencoded(int stream) const = 0;
  virtual const std::vector<std::string>& Notes() const = 0;
  // The next frame, at `pts` in the setup's time base, converted a band of
  // rows at a time so that no whole frame of RGBA is held beside the
  // encoder's: `band(y, rows)` gives rows y to y + rows - 1 as width x rows
  // RGBA pixels of the layout's samples, straight alpha, valid until its
  // next call. Bands come from the top. A frame no later than the one
  // before it in the file's own time base is written one tick after it:
  // every file reads back in order.
  virtual bool WriteFrame(const std::function<const void*(int y, int rows)>& band,
                          std::int64_t pts) = 0;
  // A packet of a copied stream; packets of a stream dropped are ignored.
  virtual bool WritePacket(const MediaPacket& packet) = 0;
  // Samples of a re-encoded stream, in its format, timed by their pts; a
  // gap before them is silence up to `until` seconds at the most.
  virtual bool WriteSamples(int stream, const PcmBlock& block, Rational until) = 0;
  // Drains the encoder and writes the container's trailer.
  virtual bool Close() = 0;
  virtual std::string Error() const = 0;
};

}  // namespace cli
