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

template <typename Sample>
std::vector<unsigned char> Packed(const std::vector<float>& rows, std::size_t width) {
  const std::size_t rowCount = rows.size() / (width * kFileOrder.size());
  std::vector<unsigned char> packed(rows.size() * sizeof(Sample));
  unsigned char* out = packed.data();
  for (std::size_t y = 0; y < rowCount; ++y) {
    const float* row = rows.data() + y * width * kFileOrder.size();
    for (const std::size_t c : kFileOrder) {
      for (std::size_t x = 0; x < width; ++x) {
        const Sample sample(row[x * kFileOrder.size() + c]);
        std::memcpy(out, &sample, sizeof sample);
        out += sizeof sample;
      }
    }
  }
  return packed;
}

// ZIP's reordering: the even bytes, then the odd, each then stored as its
// difference from the byte before, offset by 128.
std::vector<unsigned char> Predicted(const std::vector<unsigned char>& packed) {
  std::vector<unsigned char> split(packed.size());
  const std::size_t odd = (packed.size() + 1) / 2;
  for (std::size_t i = 0; i < packed.size(); ++i) split[i % 2 ? odd + i / 2 : i / 2] = packed[i];
  for (std::size_t i = split.size() - 1; i > 0; --i) {
    split[i] = static_cast<unsigned char>(split[i] - split[i - 1] + 128);
  }
  return split;
}

struct CompressorFreer {
  void operator()(libdeflate_compressor* compressor) const {
    libdeflate_free_compressor(compressor);
  }
};

}  // namespace

std::vector<unsigned char> DeflateExrBlock(const std::vector<float>& rows, int width, bool half,
                                           int level) {
  const auto pixels = static_cast<std::size_t>(width);
  std::vector<unsigned char> packed =
      half ? Packed<Imath::half>(rows, pixels) : Packed<float>(rows, pixels);
  // zlib's levels 0 to 9 are libdeflate's own of those numbers, alike in
  // kind; its 10 to 12 search far longer than any of zlib's.
  const std::unique_ptr<libdeflate_compressor, CompressorFreer> compressor(
      libdeflate_alloc_compressor(level));
  if (!compressor) return {};
  const std::vector<unsigned char> predicted = Predicted(packed);
  // One byte short of the samples: a stream that does not fit is not kept.
  std::vector<unsigned char> deflated(packed.size());
  const std::size_t size = libdeflate_zlib_compress(
      compressor.get(), predicted.data(), predicted.size(), deflated.data(), deflated.size() - 1);
  if (size == 0) return packed;
  deflated.resize(size);
  return deflated;
}

}  // namespace cli
