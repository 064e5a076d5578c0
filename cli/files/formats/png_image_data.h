// A PNG's image data (the zlib stream its IDAT chunks hold) encoded on
// several threads: the rows are cut into bands, and each band is filtered
// and deflated on its own, ending on a sync flush (the last on the stream's
// end), so that the pieces join into one zlib stream. The header comes once,
// the Adler-32 is combined from the bands'. The bytes depend on the rows and
// the deflation asked for alone, never on the threads or on how the rows are
// handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "formats/band_queue.h"

namespace cli {

// Rows filtered and deflated together. Chosen by measurement on rendered
// 1080p frames: see the writer.
constexpr int kPngBandRows = 32;

// How zlib deflates the filtered rows: at `level` (0 to 9) with its filtered
// strategy, or, with `runsOnly`, with its run-length strategy, which looks
// for repeats of the byte before only.
struct PngDeflation {
  int level = 5;
  bool runsOnly = false;
};

struct PngBand {
  // Native samples: the row before the band, unless it is the first, then
  // the band's rows.
  std::vector<unsigned char> rows;
  bool first = false, last = false;
};

struct DeflatedPngBand {
  std::vector<unsigned char> bytes;  // the stream's header first in the first band
  std::uint32_t adler = 1;           // of the band's filtered bytes
  std::size_t filtered = 0;          // their count
  bool deflated = false;             // false when zlib failed
};

class PngImageData {
 public:
  // Rows of `rowBytes` bytes of 8 or 16-bit (`wide`) native samples.
  PngImageData(std::size_t rowBytes, int height, bool wide, PngDeflation deflation, int threads);

  // The next `count` rows, one after another.
  void Add(const unsigned char* rows, int count);
  // The stream's bytes in order, to `write`: those deflated, or, with
  // `all`, everything up to the last row added. False when zlib failed or
  // `write` answered false.
  bool Take(bool all, const std::function<bool(const std::vector<unsigned char>&)>& write);

 private:
  void AddBand();

  const std::size_t rowBytes_;
  const int height_;
  int rowsAdded_ = 0, bandsTaken_ = 0;
  std::vector<unsigned char> band_;
  std::uint32_t adler_ = 1;
  BandQueue<PngBand, DeflatedPngBand> queue_;
};

}  // namespace cli
