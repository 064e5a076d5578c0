// How a row of a TIFF file's samples becomes the samples the command asks
// for: whole integers of 8, 16 and 32 bits, grey packed in 1, 2 or 4 bits,
// half and float; min-is-white grey turned over; palette indices looked up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "image_file.h"

namespace cli {

// What the file stores in each sample.
enum class TiffSamples : std::uint8_t { k1, k2, k4, k8, k16, k32, kHalf, kFloat };

// A palette's colours, 16 bits each, indexed by the file's samples.
struct TiffPalette {
  std::vector<std::uint16_t> red, green, blue;
};

// How the samples are read: a palette file presents three channels of the
// palette's 16 bits; packed grey presents 8 bits (1-bit 0 and 1 as 0 and
// 255); 32-bit integers, half and float present float.
struct TiffLayout {
  TiffSamples samples = TiffSamples::k8;
  bool minIsWhite = false;  // channel 0 runs from white: it is turned over
  const TiffPalette* palette = nullptr;
};

SampleType PresentedType(const TiffLayout& layout);

// `pixels` pixels of the row at `row`, each `fromStride` samples in the
// file: samples 0 to channels - 1 of each into `to`, one every `toStride`,
// as `type` (the presented type or float). `firstChannel` is the file's
// channel of sample 0, which for planes stored apart is the plane.
using TiffRowConverter = void (*)(const TiffLayout& layout, const unsigned char* row,
                                  std::size_t fromStride, int firstChannel, int channels,
                                  std::size_t pixels, unsigned char* to, std::size_t toStride);

// nullptr when `type` is neither the presented type nor float.
TiffRowConverter ConverterFor(const TiffLayout& layout, SampleType type);

}  // namespace cli
