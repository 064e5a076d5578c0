/*
 * Sizes samples and read bands.
 */
#include "image_file.h"

#include <algorithm>

namespace cli {

std::size_t SampleBytes(SampleType type) {
  switch (type) {
    case SampleType::k8:
      return 1;
    case SampleType::k16:
      return 2;
    case SampleType::kFloat:
      return 4;
  }
  return 4;
}

int BandRows(const ImageHeader& header, int rows) {
  if (header.tileWidth <= 0 || header.tileHeight <= 0) return rows;
  // Rounds down to whole tiles: 64 rows with 48-high tiles give 48, with 100-high tiles 100.
  return header.tileHeight * std::max(1, rows / header.tileHeight);
}

}  // namespace cli
