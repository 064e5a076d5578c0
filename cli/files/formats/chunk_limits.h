// How much a reader holds decoded at once for one strip, tile or block.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace cli {

// At least a few megabytes, so that small images keep the tiles writers
// usually give them, and beyond that no more than the image's own samples:
// a small file claiming tiles far larger than its image is refused before
// anything is allocated for them.
constexpr std::uint64_t kSmallestChunkLimit = std::uint64_t{16} << 20;

inline std::uint64_t LargestChunkBytes(std::uint64_t imageBytes) {
  return std::max(imageBytes, kSmallestChunkLimit);
}

// a x b, or the largest value where that would wrap: sizes a header claims
// may be as large as it likes.
inline std::uint64_t SaturatedProduct(std::uint64_t a, std::uint64_t b) {
  return b != 0 && a > std::numeric_limits<std::uint64_t>::max() / b
             ? std::numeric_limits<std::uint64_t>::max()
             : a * b;
}

// Why such a file is refused: `chunks` ("tiles of 16384x16384 pixels") would take
// `bytes` to decode, for an image of `width` x `height` pixels.
std::string ChunksTooLarge(const std::string& chunks, std::uint64_t bytes, std::uint64_t width,
                           std::uint64_t height);

}  // namespace cli
