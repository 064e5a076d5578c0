// What the video reader hands the video writer besides frames: the source's
// video format (rate, time base, colour tags) and its audio streams, copied
// packet by packet. Plain values, so that they cross the decoder process's
// socket field by field and no FFmpeg header is needed to use them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "image_file.h"

namespace cli {

struct Rational {
  std::int64_t num = 0, den = 1;
};

// FFmpeg's own enumeration values (AVColorSpace, AVColorRange,
// AVColorPrimaries, AVColorTransferCharacteristic, AVChromaLocation);
// 2 and 0 are "unspecified" in each.
struct ColourTags {
  int matrix = 2, range = 0, primaries = 2, transfer = 2, chromaLocation = 0;
};

// Frames wider than 1024 or taller than 576 are HD: BT.709 where nothing
// says otherwise, as players guess, and BT.601 below; the writer tags its
// conversion alike.
inline bool IsHighDefinition(int width, int height) { return width > 1024 || height > 576; }

// A video stream as the reader found it.
struct VideoFormat {
  int width = 0, height = 0;
  Rational frameRate;                      // frames per second, as the stream gives it
  Rational timeBase;                       // of the stream's timestamps
  Rational pixelAspect;                    // a pixel's width over its height; 0/1 when not stated
  std::int64_t frameCount = 0;             // frames in presentation order
  std::int64_t firstPts = 0;               // frame 0's timestamp, in the time base
  SampleType sampleType = SampleType::k8;  // k8 for sources of 8 bits or fewer, else k16
  bool hasAlpha = false;
  ColourTags colour;
  std::string codecName;  // the decoder's short name, for messages
  // The EXIF orientation (1 to 8) that turns its frames upright, from the
  // stream's display matrix.
  int orientation = 1;
  // For the user, each a sentence that follows the file's name: what the
  // frames leave out or take as they are.
  std::vector<std::string> notes;
};

// What copying a stream needs of its codec: FFmpeg's AVCodecParameters,
// field by field.
struct CodecParameters {
  int codecType = 0;  // AVMediaType
  int codecId = 0;    // AVCodecID
  std::uint32_t codecTag = 0;
  std::vector<std::uint8_t> extradata;
  int format = -1;
  std::int64_t bitRate = 0;
  int bitsPerCodedSample = 0, bitsPerRawSample = 0;
  int profile = -99, level = -99;
  int sampleRate = 0;
  int channelOrder = 0, channels = 0;  // AVChannelLayout's order and count
  std::uint64_t channelMask = 0;       // for the native order
  int blockAlign = 0, frameSize = 0, initialPadding = 0, trailingPadding = 0, seekPreroll = 0;
  Rational timeBase;     // of the stream's packets
  std::string language;  // the stream's "language" tag, if any
};

// Decoded audio as a writer that re-encodes a stream asks the decoder for
// it: samples of FFmpeg's AVSampleFormat at a rate, in FFmpeg's default
// channel layout of their count.
struct PcmFormat {
  int sampleFormat = -1;  // AVSampleFormat
  int sampleRate = 0;
  int channels = 0;
};

// Samples of a PcmFormat, the planes of a planar one one after the other.
struct PcmBlock {
  // Its first sample's time in samples at the rate; INT64_MIN (FFmpeg's
  // AV_NOPTS_VALUE) when the source does not say, the block then following
  // the one before.
  std::int64_t pts = 0;
  std::uint32_t samples = 0;
  std::vector<std::uint8_t> data;
};

// One packet of a copied stream, timestamps in its stream's time base.
struct MediaPacket {
  int stream = 0;  // index among the streams copied
  std::int64_t pts = 0, dts = 0, duration = 0;
  int flags = 0;  // AV_PKT_FLAG_*
  std::vector<std::uint8_t> data;
};

}  // namespace cli
