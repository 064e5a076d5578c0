#include "formats/png_image_data.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>

namespace cli {
namespace {

constexpr unsigned char kNoFilter = 0, kUpFilter = 2;
constexpr int kWindowBits = 15;
constexpr int kMemoryLevel = 8;
// zlib takes its lengths in 32 bits.
constexpr std::size_t kLargestPiece = std::size_t{1} << 30;

// The stream's two header bytes as zlib writes them: a 32 KiB window, and
// the level's class (the fastest for runs alone), which readers ignore.
std::array<unsigned char, 2> ZlibHeader(PngDeflation deflation) {
  const int level = deflation.level;
  const unsigned levelClass = deflation.runsOnly || level < 2 ? 0
                              : level < 6                     ? 1
                              : level == 6                    ? 2
                                                              : 3;
  unsigned header = (Z_DEFLATED + ((kWindowBits - 8) << 4)) << 8 | levelClass << 6;
  header += 31 - header % 31;
  return {static_cast<unsigned char>(header >> 8), static_cast<unsigned char>(header & 0xff)};
}

// A row as the file holds it: 16-bit samples most significant byte first.
void FileOrder(const unsigned char* row, std::size_t bytes, bool wide, unsigned char* out) {
  if (!wide || std::endian::native == std::endian::big) {
    std::memcpy(out, row, bytes);
    return;
  }
  for (std::size_t i = 0; i + 1 < bytes; i += 2) {
    out[i] = row[i + 1];
    out[i + 1] = row[i];
  }
}

// `size` bytes into `z`, its output appended to `out` at `written`, grown
// as needed; with a flush, until the flush is done.
bool Feed(z_stream& z, const unsigned char* data, std::size_t size, int flush,
          std::vector<unsigned char>& out, std::size_t& written) {
  while (true) {
    if (z.avail_in == 0 && size > 0) {
      const std::size_t piece = std::min(size, kLargestPiece);
      z.next_in = const_cast<Bytef*>(data);
      z.avail_in = static_cast<uInt>(piece);
      data += piece;
      size -= piece;
    }
    if (written == out.size()) out.resize(out.size() + out.size() / 2 + 1024);
    z.next_out = out.data() + written;
    z.avail_out = static_cast<uInt>(std::min(out.size() - written, kLargestPiece));
    const int status = deflate(&z, size == 0 ? flush : Z_NO_FLUSH);
    written = static_cast<std::size_t>(z.next_out - out.data());
    if (status == Z_STREAM_ERROR) return false;
    if (size == 0 && z.avail_in == 0 &&
        (flush == Z_FINISH ? status == Z_STREAM_END : z.avail_out != 0)) {
      return true;
    }
  }
}

// Every row behind the Up filter's type byte, its bytes less those above
// them (zeros above the image's first row), deflated raw a row at a time,
// ending on a sync flush, or on the stream's last block for the last band.
// An image of one row is left unfiltered, as libpng leaves it.
DeflatedPngBand DeflateBand(const PngBand& band, std::size_t rowBytes, bool wide,
                            PngDeflation deflation) {
  DeflatedPngBand done;
  if (band.first) {
    const std::array<unsigned char, 2> header = ZlibHeader(deflation);
    done.bytes.assign(header.begin(), header.end());
  }
  z_stream z{};
  const int strategy = deflation.runsOnly ? Z_RLE : Z_FILTERED;
  if (deflateInit2(&z, deflation.level, Z_DEFLATED, -kWindowBits, kMemoryLevel, strategy) != Z_OK) {
    return done;
  }
  const unsigned char* in = band.rows.data();
  std::vector<unsigned char> above(rowBytes, 0), row(rowBytes), line(rowBytes + 1);
  if (!band.first) {
    FileOrder(in, rowBytes, wide, above.data());
    in += rowBytes;
  }
  const std::size_t rows = (band.rows.size() - (in - band.rows.data())) / rowBytes;
  line[0] = band.first && band.last && rows == 1 ? kNoFilter : kUpFilter;
  std::size_t written = done.bytes.size();
  // Room for what rendered rows usually come to: a band waiting to be
  // written holds no more than it needs.
  done.bytes.resize(written + rows * rowBytes / 8 + 1024);
  bool fed = true;
  for (std::size_t y = 0; fed && y < rows; ++y, in += rowBytes) {
    FileOrder(in, rowBytes, wide, row.data());
    for (std::size_t i = 0; i < rowBytes; ++i) {
      line[i + 1] = static_cast<unsigned char>(row[i] - above[i]);
    }
    std::swap(above, row);
    done.adler = static_cast<std::uint32_t>(adler32_z(done.adler, line.data(), line.size()));
    const int flush = y + 1 < rows ? Z_NO_FLUSH : band.last ? Z_FINISH : Z_SYNC_FLUSH;
    fed = Feed(z, line.data(), line.size(), flush, done.bytes, written);
  }
  deflateEnd(&z);
  done.bytes.resize(written);
  done.filtered = rows * line.size();
  done.deflated = fed;
  return done;
}

}  // namespace

PngImageData::PngImageData(std::size_t rowBytes, int height, bool wide, PngDeflation deflation,
                           int threads)
    : rowBytes_(rowBytes),
      height_(height),
      queue_([rowBytes, wide, deflation](
                 const PngBand& band) { return DeflateBand(band, rowBytes, wide, deflation); },
             threads) {}

void PngImageData::Add(const unsigned char* rows, int count) {
  for (int y = 0; y < count; ++y, rows += rowBytes_) {
    band_.insert(band_.end(), rows, rows + rowBytes_);
    ++rowsAdded_;
    if (rowsAdded_ % kPngBandRows == 0 || rowsAdded_ == height_) AddBand();
  }
}

void PngImageData::AddBand() {
  PngBand band;
  band.first = rowsAdded_ <= kPngBandRows;
  band.last = rowsAdded_ == height_;
  // The band's last row stays for the next band's filter.
  band_.swap(band.rows);
  band_.assign(band.rows.end() - static_cast<std::ptrdiff_t>(rowBytes_), band.rows.end());
  queue_.Add(std::move(band));
}

bool PngImageData::Take(bool all,
                        const std::function<bool(const std::vector<unsigned char>&)>& write) {
  const int bands = (height_ + kPngBandRows - 1) / kPngBandRows;
  while (std::optional<DeflatedPngBand> band = queue_.Next(all)) {
    if (!band->deflated) return false;
    adler_ = static_cast<std::uint32_t>(
        adler32_combine(adler_, band->adler, static_cast<z_off_t>(band->filtered)));
    if (++bandsTaken_ == bands) {
      for (const int shift : {24, 16, 8, 0}) {
        band->bytes.push_back(static_cast<unsigned char>(adler_ >> shift));
      }
    }
    if (!write(band->bytes)) return false;
  }
  return true;
}

}  // namespace cli
