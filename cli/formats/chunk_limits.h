// How much a reader holds decoded at once for one strip, tile or block.
#pragma once

#include <algorithm>
#include <cstdint>

namespace cli {

// At least a few megabytes, so that small images keep the tiles writers
// usually give them, and beyond that no more than the image's own samples:
// a small file claiming tiles far larger than its image is refused before
// anything is allocated for them.
constexpr std::uint64_t kSmallestChunkLimit = std::uint64_t{16} << 20;

inline std::uint64_t LargestChunkBytes(std::uint64_t imageBytes) {
  return std::max(imageBytes, kSmallestChunkLimit);
}

}  // namespace cli
