// The blocks of an EXR file's ZIP compression made on a few threads: blocks
// are independent, and deflating them is most of the time an EXR write
// takes. libdeflate deflates them at twice zlib's speed, into streams no
// larger.
#pragma once

#include <vector>

#include "formats/band_queue.h"

namespace cli {

// The rows of RGBA float samples (as the writer takes them) of one block,
// `width` pixels a row, as the file stores them: in each row the channels
// in the header's (alphabetical) order, as FLOAT or, with `half`, HALF
// samples rounded to the nearest; then ZIP's byte split and predictor,
// deflated as a zlib stream at `level` (0 to 9). When that is no smaller,
// the samples themselves, which readers tell by the size. Empty when no
// compressor could be made.
std::vector<unsigned char> DeflateExrBlock(const std::vector<float>& rows, int width, bool half,
                                           int level);

// Blocks deflated on a few threads, handed back in order (empty when no
// compressor could be made).
using ExrBlockDeflater = BandQueue<std::vector<float>, std::vector<unsigned char>>;

}  // namespace cli
