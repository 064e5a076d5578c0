// The TIFF writer: RGBA strips of 32 rows, deflated with the predictor of
// the sample type, and the tags the other library writes for the same
// image, so that a file reads back alike through either.
#include <tiffio.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "formats/tiff_file.h"
#include "formats/tiff_messages.h"
#include "formats/tiff_strip_deflater.h"

namespace cli {
namespace {

constexpr int kChannels = 4;
constexpr int kRowsPerStrip = 32;
constexpr int kDefaultLevel = 6;
constexpr std::uint64_t kLargestClassicTiff = std::uint64_t{4000} << 20;

// The sink as libtiff's file; no sink once the file is done with it.
tmsize_t ReadSink(thandle_t sink, void* data, tmsize_t size) {
  if (!sink || size <= 0) return 0;
  return static_cast<tmsize_t>(
      static_cast<ByteSink*>(sink)->Read(data, static_cast<std::size_t>(size)));
}

tmsize_t WriteSink(thandle_t sink, void* data, tmsize_t size) {
  if (sink && size > 0) static_cast<ByteSink*>(sink)->Write(data, static_cast<std::size_t>(size));
  return size;
}

// Offsets wrap as libtiff hands a backward step to SEEK_CUR.
toff_t SeekSink(thandle_t handle, toff_t offset, int whence) {
  auto* sink = static_cast<ByteSink*>(handle);
  if (!sink) return offset;
  const std::uint64_t base = whence == SEEK_CUR   ? sink->Tell()
                             : whence == SEEK_END ? sink->Size()
                                                  : 0;
  sink->Seek(base + offset);
  return sink->Tell();
}

int CloseSink(thandle_t) { return 0; }
toff_t SizeOfSink(thandle_t sink) { return sink ? static_cast<ByteSink*>(sink)->Size() : 0; }
int MapNothing(thandle_t, void**, toff_t*) { return 0; }
void UnmapNothing(thandle_t, void*, toff_t) {}

// libtiff writes what is pending when it lets a file go: a file let go
// unfinished writes into nothing, so that no sink is needed past Close.
struct TiffDiscarder {
  void operator()(TIFF* tif) const {
    TIFFSetClientdata(tif, nullptr);
    TIFFClose(tif);
  }
};

class TiffWriter final : public ImageFileWriter {
 public:
  std::string FormatName() const override { return "tiff"; }

  OutputLayout Layout(SampleType world) const override {
    OutputLayout layout;
    layout.channels = kChannels;
    layout.sampleType = world;
    return layout;
  }

  bool Streams() const override { return true; }

  std::optional<std::pair<int, int>> CompressionLevels() const override { return std::pair{1, 9}; }

  bool Open(const std::string& path, ByteSink* sink, const OutputHeader& header) override {
    if (!sink) return Fail("the TIFF writer writes to a stream");
    if (header.width <= 0 || header.height <= 0) return Fail("an image of no pixels");
    const int level = header.compression.value_or(kDefaultLevel);
    if (level < 1 || level > 9) return Fail("deflate levels go from 1 to 9");
    header_ = header;
    rowBytes_ = static_cast<std::size_t>(header.width) * kChannels * SampleBytes(header.sampleType);
    // Strips past 4 GiB need BigTIFF's offsets; the other library switches
    // past 4000 MiB of samples.
    const bool big = rowBytes_ * static_cast<std::size_t>(header.height) > kLargestClassicTiff;
    tif_.reset(TIFFClientOpenExt(path.c_str(), big ? "w8l" : "wl", sink, &ReadSink, &WriteSink,
                                 &SeekSink, &CloseSink, &SizeOfSink, &MapNothing, &UnmapNothing,
                                 messages_.Options()));
    if (!tif_) return Fail("libtiff cannot start the file");
    if (!SetTags(level)) return false;
    // The directory goes first, as the other library places it, and is
    // rewritten in place with the strips' offsets at the end.
    if (!TIFFCheckpointDirectory(tif_.get())) return Fail("cannot write the directory");
    deflater_.emplace(
        [width = header.width, type = header.sampleType,
         level](const std::vector<unsigned char>& strip) {
          return DeflateStrip(strip, width, type, level);
        },
        BandThreads());
    return true;
  }

  bool WriteRows(int begin, int end, const void* samples) override {
    if (!tif_ || begin != rowsTaken_ || end <= begin || end > header_.height) {
      return Fail("rows out of order");
    }
    const auto* from = static_cast<const unsigned char*>(samples);
    for (int row = begin; row < end; ++row) {
      const int stripFirst = row / kRowsPerStrip * kRowsPerStrip;
      const int stripRows = std::min(kRowsPerStrip, header_.height - stripFirst);
      if (strip_.empty()) strip_.reserve(rowBytes_ * static_cast<std::size_t>(stripRows));
      strip_.insert(strip_.end(), from, from + rowBytes_);
      from += rowBytes_;
      if (row - stripFirst + 1 == stripRows) {
        if (stripRows == 1 ? !WriteOneRowStrip() : !AddStrip()) return false;
      }
    }
    rowsTaken_ = end;
    return true;
  }

  bool Close() override {
    if (!tif_) return Fail("no file open");
    const bool whole = rowsTaken_ == header_.height;
    // Written where the checkpoint put it; a flush would move it to the end.
    const bool written = whole && WriteDeflated(true) && TIFFWriteDirectory(tif_.get());
    deflater_.reset();
    tif_.reset();
    if (!whole) return Fail("the image was not written whole");
    return written || Fail("cannot write the file");
  }

  std::string Error() const override { return messages_.HasError() ? messages_.Error() : failure_; }

 private:
  bool SetTags(int level) {
    TIFF* tif = tif_.get();
    const std::uint16_t bits = static_cast<std::uint16_t>(8 * SampleBytes(header_.sampleType));
    const bool floats = header_.sampleType == SampleType::kFloat;
    const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
    bool set =
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(header_.width)) &&
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(header_.height)) &&
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, kChannels) &&
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, bits) &&
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, floats ? SAMPLEFORMAT_IEEEFP : SAMPLEFORMAT_UINT) &&
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
        TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, extra) &&
        TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) &&
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, kRowsPerStrip) &&
        TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE) &&
        TIFFSetField(tif, TIFFTAG_ZIPQUALITY, level) &&
        TIFFSetField(tif, TIFFTAG_PREDICTOR,
                     floats ? PREDICTOR_FLOATINGPOINT : PREDICTOR_HORIZONTAL) &&
        TIFFSetField(tif, TIFFTAG_DATETIME, header_.dateTime.c_str());
    // The aspect ratio as resolutions of one pixel across and the ratio down.
    if (set && header_.pixelAspect != 1.0f) {
      set = TIFFSetField(tif, TIFFTAG_XRESOLUTION, 1.0f) &&
            TIFFSetField(tif, TIFFTAG_YRESOLUTION, header_.pixelAspect);
    }
    return set || Fail("cannot set the file's tags");
  }

  bool AddStrip() {
    deflater_->Add(std::move(strip_));
    strip_ = {};
    return WriteDeflated(false);
  }

  // A strip of one row is the one libtiff's codec compresses whole, and so
  // through libdeflate rather than zlib; it is left to libtiff, after the
  // strips before it, so that the file stays the other library's.
  bool WriteOneRowStrip() {
    if (!WriteDeflated(true)) return false;
    if (TIFFWriteEncodedStrip(tif_.get(), stripsWritten_, strip_.data(),
                              static_cast<tmsize_t>(strip_.size())) < 0) {
      return Fail("cannot write a strip");
    }
    ++stripsWritten_;
    strip_.clear();
    return true;
  }

  // The deflated strips in order: those done, or all when `all`.
  bool WriteDeflated(bool all) {
    while (std::optional<std::vector<unsigned char>> strip = deflater_->Next(all)) {
      if (strip->empty()) return Fail("zlib cannot deflate a strip");
      if (TIFFWriteRawStrip(tif_.get(), stripsWritten_, strip->data(),
                            static_cast<tmsize_t>(strip->size())) < 0) {
        return Fail("cannot write a strip");
      }
      ++stripsWritten_;
    }
    return true;
  }

  bool Fail(const char* why) {
    if (!messages_.HasError()) failure_ = why;
    return false;
  }

  TiffMessages messages_;  // outlives the file, whose handlers point at it
  std::unique_ptr<TIFF, TiffDiscarder> tif_;
  OutputHeader header_;
  std::size_t rowBytes_ = 0;
  int rowsTaken_ = 0;
  std::uint32_t stripsWritten_ = 0;
  std::vector<unsigned char> strip_;
  std::optional<StripDeflater> deflater_;
  std::string failure_;
};

}  // namespace

std::unique_ptr<ImageFileWriter> MakeTiffWriter() { return std::make_unique<TiffWriter>(); }

}  // namespace cli
