#include "formats/exr_block_deflater.h"

#include <Imath/half.h>
#include <libdeflate.h>

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace cli {
namespace {

static_assert(std::endian::native == std::endian::little,
              "the file's samples are little-endian and copied as they lie");

// The pixels' channels R, G, B, A as the header lists them: A, B, G, R.
constexpr std::array<std::size_t, 4> kFileOrder{3, 2, 1, 0};

// Each sample of the block to `take` in the file's order: in each row the
// channels one after another.
template <typename Sample, typename Take>
void InFileOrder(const std::vector<float>& rows, std::size_t width, Take take) {
  const std::size_t rowSamples = width * kFileOrder.size();
  for (std::size_t first = 0; first < rows.size(); first += rowSamples) {
    const float* row = rows.data() + first;
    for (const std::size_t c : kFileOrder) {
      for (std::size_t x = 0; x < width; ++x) take(Sample(row[x * kFileOrder.size() + c]));
    }
  }
}

template <typename Sample>
std::vector<unsigned char> Packed(const std::vector<float>& rows, std::size_t width) {
  std::vector<unsigned char> packed(rows.size() * sizeof(Sample));
  unsigned char* out = packed.data();
  InFileOrder<Sample>(rows, width, [&](const Sample& sample) {
    std::memcpy(out, &sample, sizeof sample);
    out += sizeof sample;
  });
  return packed;
}

// ZIP's reordering of the packed samples: their even bytes, then their odd
// (the low and high bytes of their 16-bit words), each then stored as its
// difference from the byte before, offset by 128.
template <typename Sample>
std::vector<unsigned char> Predicted(const std::vector<float>& rows, std::size_t width) {
  constexpr std::size_t kWords = sizeof(Sample) / 2;
  std::vector<unsigned char> split(rows.size() * sizeof(Sample));
  unsigned char* low = split.data();
  unsigned char* high = low + split.size() / 2;
  InFileOrder<Sample>(rows, width, [&](const Sample& sample) {
    std::uint16_t words[kWords];
    std::memcpy(words, &sample, sizeof sample);
    for (const std::uint16_t word : words) {
      *low++ = static_cast<unsigned char>(word);
      *high++ = static_cast<unsigned char>(word >> 8);
    }
  });
  unsigned char before = split[0];
  for (std::size_t i = 1; i < split.size(); ++i) {
    const unsigned char byte = split[i];
    split[i] = static_cast<unsigned char>(byte - before + 128);
    before = byte;
  }
  return split;
}

struct CompressorFreer {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

template <typename Sample>
std::vector<unsigned char> Deflated(const std::vector<float>& rows, std::size_t width, int level) {
  // zlib's levels 0 to 9 are libdeflate's own of those numbers, alike in
  // kind; its 10 to 12 search far longer than any of zlib's.
  const std::unique_ptr<libdeflate_compressor, CompressorFreer> compressor(
      libdeflate_alloc_compressor(level));
  if (!compressor) return {};
  std::vector<unsigned char> deflated(rows.size() * sizeof(Sample));
  {
    const std::vector<unsigned char> predicted = Predicted<Sample>(rows, width);
    // One byte short of the samples: a stream that does not fit is not kept.
    const std::size_t size = libdeflate_zlib_compress(
        compressor.get(), predicted.data(), predicted.size(), deflated.data(), deflated.size() - 1);
    deflated.resize(size);
  }
  return deflated.empty() ? Packed<Sample>(rows, width) : deflated;
}

}  // namespace

std::vector<unsigned char> DeflateExrBlock(const std::vector<float>& rows, int width, bool half,
                                           int level) {
  const auto pixels = static_cast<std::size_t>(width);
  return half ? Deflated<Imath::half>(rows, pixels, level) : Deflated<float>(rows, pixels, level);
}

}  // namespace cli
