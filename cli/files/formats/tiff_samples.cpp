/*
 * Builds a row converter for each pairing of stored samples and requested type, so that the inner
 * loops carry no run-time switch on either. ConverterFor turns the stored kind into a reader,
 * Whole or Packed; Choose then picks ConvertRow, or LookUpRow when the layout has a palette. The
 * caller keeps the returned pointer and passes it the same layout, whose palette must stay alive
 * for as long as rows are converted.
 */
#include "formats/tiff_samples.h"

#include <Imath/half.h>

#include <array>
#include <cstring>
#include <limits>
#include <type_traits>

namespace cli {
namespace {

// Sample `index` of a row, as the file stores it.
template <typename T>
struct Whole {
  using Value = T;
  static T Raw(const unsigned char* row, std::size_t index) {
    T v;
    // Copied bytewise because a row need not be aligned for T; the bytes are taken in the
    // machine's own order.
    std::memcpy(&v, row + index * sizeof(T), sizeof(T));
    return v;
  }
  static T Get(const unsigned char* row, std::size_t index) { return Raw(row, index); }
};

// Samples of `bits` bits, the first in a byte's high bits; Get widens them
// to 8 bits, so that the largest is 255.
template <unsigned bits>
struct Packed {
  using Value = std::uint8_t;
  static constexpr unsigned kLargest = (1u << bits) - 1;
  static std::uint8_t Raw(const unsigned char* row, std::size_t index) {
    const std::size_t bit = index * bits;
    // `bits` must divide 8, so that no sample straddles two bytes. With 2 bits, sample 5 starts at
    // bit 10: byte 1, shifted right by 8 - 2 - 2 = 4.
    const unsigned shift = 8 - bits - static_cast<unsigned>(bit % 8);
    return static_cast<std::uint8_t>((row[bit / 8] >> shift) & kLargest);
  }
  static std::uint8_t Get(const unsigned char* row, std::size_t index) {
    // 255 divides evenly by 1, 3 and 15, so the factor is exactly 255, 85 or 17: a 2-bit sample of
    // 2 becomes 170.
    return static_cast<std::uint8_t>(Raw(row, index) * (255u / kLargest));
  }
};

// Integers as their share of the type's range, multiplied in float as the
// other library does.
template <typename To, typename T>
To Presented(T v) {
  if constexpr (std::is_same_v<To, float> && std::is_integral_v<T>) {
    return static_cast<float>(v) * (1.0f / static_cast<float>(std::numeric_limits<T>::max()));
  } else {
    // Callers ask for float or for the value's own type, so this cast never narrows.
    return static_cast<To>(v);
  }
}

template <typename To>
void Put(unsigned char* to, std::size_t at, To value) {
  std::memcpy(to + at * sizeof(To), &value, sizeof(To));
}

template <typename Source, typename To, bool minIsWhite>
void ConvertRow(const TiffLayout&, const unsigned char* row, std::size_t fromStride,
                int firstChannel, int channels, std::size_t pixels, unsigned char* to,
                std::size_t toStride) {
  using Value = typename Source::Value;
  for (std::size_t p = 0; p < pixels; ++p) {
    for (int c = 0; c < channels; ++c) {
      Value v = Source::Get(row, p * fromStride + static_cast<std::size_t>(c));
      // Only grey runs from white: extra channels (alpha) keep their sense.
      const bool turned = minIsWhite && firstChannel + c == 0;
      if constexpr (std::is_integral_v<Value>) {
        // Turned before scaling, against the range of the widened value: a 1-bit 0 leaves as 255,
        // or as 1.0 when float is asked for.
        if (turned) v = static_cast<Value>(std::numeric_limits<Value>::max() - v);
        Put(to, p * toStride + static_cast<std::size_t>(c), Presented<To>(v));
      } else {
        // Half and float have no top of range to subtract from, so white counts as 1.0. Nothing is
        // clamped: 0.25 turns into 0.75, and 1.5 into -0.5.
        const float f = static_cast<float>(v);
        Put(to, p * toStride + static_cast<std::size_t>(c), turned ? 1.0f - f : f);
      }
    }
  }
}

template <typename Source, typename To>
void LookUpRow(const TiffLayout& layout, const unsigned char* row, std::size_t fromStride, int,
               int channels, std::size_t pixels, unsigned char* to, std::size_t toStride) {
  const TiffPalette& palette = *layout.palette;
  const std::array<const std::uint16_t*, 3> maps{palette.red.data(), palette.green.data(),
                                                 palette.blue.data()};
  for (std::size_t p = 0; p < pixels; ++p) {
    // Indices of the file's bits never pass the palette's 2^bits entries.
    const std::size_t index = Source::Raw(row, p * fromStride);
    // Output channels past the third are left as the caller had them.
    for (int c = 0; c < channels && c < 3; ++c) {
      Put(to, p * toStride + static_cast<std::size_t>(c), Presented<To>(maps[c][index]));
    }
  }
}

template <typename Source>
TiffRowConverter Choose(const TiffLayout& layout, SampleType type) {
  using Value = typename Source::Value;
  // Tested first, so minIsWhite has no effect on a palette file.
  if (layout.palette) {
    if (type == SampleType::kFloat) return &LookUpRow<Source, float>;
    if (type == SampleType::k16) return &LookUpRow<Source, std::uint16_t>;
    return nullptr;
  }
  if (type == SampleType::kFloat) {
    return layout.minIsWhite ? &ConvertRow<Source, float, true> : &ConvertRow<Source, float, false>;
  }
  // Keeps 32-bit, half and float sources from being built with an integer output; for them a
  // request other than float falls through to nullptr.
  if constexpr (std::is_same_v<Value, std::uint8_t> || std::is_same_v<Value, std::uint16_t>) {
    if (type == PresentedType(layout)) {
      return layout.minIsWhite ? &ConvertRow<Source, Value, true>
                               : &ConvertRow<Source, Value, false>;
    }
  }
  return nullptr;
}

}  // namespace

SampleType PresentedType(const TiffLayout& layout) {
  if (layout.palette) return SampleType::k16;
  switch (layout.samples) {
    case TiffSamples::k1:
    case TiffSamples::k2:
    case TiffSamples::k4:
    case TiffSamples::k8:
      return SampleType::k8;
    case TiffSamples::k16:
      return SampleType::k16;
    case TiffSamples::k32:
    case TiffSamples::kHalf:
    case TiffSamples::kFloat:
      return SampleType::kFloat;
  }
  return SampleType::kFloat;
}

TiffRowConverter ConverterFor(const TiffLayout& layout, SampleType type) {
  switch (layout.samples) {
    case TiffSamples::k1:
      return Choose<Packed<1>>(layout, type);
    case TiffSamples::k2:
      return Choose<Packed<2>>(layout, type);
    case TiffSamples::k4:
      return Choose<Packed<4>>(layout, type);
    case TiffSamples::k8:
      return Choose<Whole<std::uint8_t>>(layout, type);
    case TiffSamples::k16:
      return Choose<Whole<std::uint16_t>>(layout, type);
    case TiffSamples::k32:
      return Choose<Whole<std::uint32_t>>(layout, type);
    case TiffSamples::kHalf:
      return Choose<Whole<Imath::half>>(layout, type);
    case TiffSamples::kFloat:
      return Choose<Whole<float>>(layout, type);
  }
  return nullptr;
}

}  // namespace cli
