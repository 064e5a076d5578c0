/*
 * Turns a strip of RGBA samples into the bytes a TIFF strip holds: a predictor runs over each row
 * on its own, then the whole strip is deflated as one zlib stream. The functions share no state,
 * so several strips can be processed at once on different threads.
 */
#include "formats/tiff_strip_deflater.h"

#include <zlib.h>

#include <bit>
#include <cstdint>
#include <cstring>

namespace cli {
namespace {

constexpr std::size_t kSamplesPerPixel = 4;

// Each sample less the same channel's sample of the pixel before.
void Predict8(const unsigned char* row, std::size_t samples, unsigned char* out) {
  for (std::size_t i = 0; i < samples; ++i) {
    // Differences wrap modulo 256, which a reader undoes by adding: 3 after 250 is stored as 9.
    out[i] = static_cast<unsigned char>(row[i] -
                                        (i >= kSamplesPerPixel ? row[i - kSamplesPerPixel] : 0));
  }
}

void Predict16(const unsigned char* row, std::size_t samples, unsigned char* out) {
  std::uint16_t before[kSamplesPerPixel] = {};
  for (std::size_t i = 0; i < samples; ++i) {
    std::uint16_t v;
    std::memcpy(&v, row + 2 * i, 2);
    const auto d = static_cast<std::uint16_t>(v - before[i % kSamplesPerPixel]);
    before[i % kSamplesPerPixel] = v;
    // Low byte first whatever the machine's order.
    out[2 * i] = static_cast<unsigned char>(d & 0xff);
    out[2 * i + 1] = static_cast<unsigned char>(d >> 8);
  }
}

// The floats' bytes regrouped in planes, most significant first, then each
// byte less the byte a pixel before.
void PredictFloat(const unsigned char* row, std::size_t samples, unsigned char* planes,
                  unsigned char* out) {
  for (std::size_t i = 0; i < samples; ++i) {
    std::uint32_t bits;
    std::memcpy(&bits, row + 4 * i, 4);
    for (std::size_t plane = 0; plane < 4; ++plane) {
      // 1.0f is 0x3f800000, so its bytes 3f, 80, 00 and 00 go to planes 0 to 3.
      planes[plane * samples + i] = static_cast<unsigned char>(bits >> (24 - 8 * plane));
    }
  }
  // The planes are differenced as one run, so the first four bytes of a later plane are taken
  // against the end of the plane before it.
  Predict8(planes, 4 * samples, out);
}

}  // namespace

std::vector<unsigned char> DeflateStrip(const std::vector<unsigned char>& samples, int width,
                                        SampleType type, int level) {
  const std::size_t rowSamples = static_cast<std::size_t>(width) * kSamplesPerPixel;
  const std::size_t rowBytes = rowSamples * SampleBytes(type);
  std::vector<unsigned char> predicted(samples.size());
  std::vector<unsigned char> planes(type == SampleType::kFloat ? rowBytes : 0);
  // The width must be above zero, or `at` would never advance; the writer's Open refuses such
  // images.
  for (std::size_t at = 0; at + rowBytes <= samples.size(); at += rowBytes) {
    switch (type) {
      case SampleType::k8:
        Predict8(samples.data() + at, rowSamples, predicted.data() + at);
        break;
      case SampleType::k16:
        Predict16(samples.data() + at, rowSamples, predicted.data() + at);
        break;
      case SampleType::kFloat:
        PredictFloat(samples.data() + at, rowSamples, planes.data(), predicted.data() + at);
        break;
    }
  }
  // The worst-case size goes in as the capacity, and compress2 replaces it with the length
  // written.
  uLongf size = compressBound(static_cast<uLong>(predicted.size()));
  std::vector<unsigned char> deflated(size);
  if (compress2(deflated.data(), &size, predicted.data(), static_cast<uLong>(predicted.size()),
                level) != Z_OK) {
    return {};
  }
  deflated.resize(size);
  return deflated;
}

}  // namespace cli
