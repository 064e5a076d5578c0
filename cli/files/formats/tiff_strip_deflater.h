// TIFF strips of RGBA samples compressed as the deflate codec with a
// predictor stores them, on a few threads: strips are independent, and
// compressing them is most of the time a TIFF write takes.
#pragma once

#include <vector>

#include "formats/band_queue.h"
#include "image_file.h"

namespace cli {

// One strip's rows of `width` pixels of four native `type` samples, as the
// file stores them: the predictor applied (2, differences of integers, or 3,
// of the floats' bytes from the most significant plane, little-endian
// integers) and deflated by zlib at `level`. Empty when zlib fails.
std::vector<unsigned char> DeflateStrip(const std::vector<unsigned char>& samples, int width,
                                        SampleType type, int level);

// Strips deflated on a few threads, handed back in order (empty when zlib
// failed).
using StripDeflater = BandQueue<std::vector<unsigned char>, std::vector<unsigned char>>;

}  // namespace cli
