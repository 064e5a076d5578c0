#include "formats/tiff_file.h"

#include <sys/stat.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "formats/chunk_limits.h"
#include "formats/tiff_messages.h"
#include "formats/tiff_samples.h"

namespace cli {
namespace {

// Compressions libtiff decodes itself, losslessly; the others (JPEG above
// all, which OpenImageIO reads through libtiff's RGBA interface) are left to
// OpenImageIO.
bool IsTakenCompression(std::uint16_t compression) {
  switch (compression) {
    case COMPRESSION_NONE:
    case COMPRESSION_LZW:
    case COMPRESSION_ADOBE_DEFLATE:
    case COMPRESSION_DEFLATE:
    case COMPRESSION_PACKBITS:
    case COMPRESSION_LZMA:
    case COMPRESSION_ZSTD:
      return TIFFIsCODECConfigured(compression) != 0;
    default:
      return false;
  }
}

bool StartsLikeTiff(const std::array<unsigned char, 4>& magic) {
  const bool little =
      magic[0] == 'I' && magic[1] == 'I' && magic[3] == 0 && (magic[2] == 42 || magic[2] == 43);
  const bool big =
      magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && (magic[3] == 42 || magic[3] == 43);
  return little || big;
}

// The first four bytes, zeros for a shorter file; a failure when the file
// cannot be read.
sim::Result<std::array<unsigned char, 4>> ReadMagic(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return sim::Failure{std::error_code(errno, std::generic_category()).message()};
  std::array<unsigned char, 4> magic{};
  const std::size_t got = std::fread(magic.data(), 1, magic.size(), file);
  std::fclose(file);
  if (got < magic.size()) magic.fill(0);
  return magic;
}

// A float position in whole pixels, truncated as the other library does;
// false when it leaves the int range.
bool PixelPosition(float position, int& pixels) {
  if (!(position > -2147483648.0f && position < 2147483648.0f)) return false;
  pixels = static_cast<int>(position);
  return true;
}

// The samples of a BitsPerSample and SampleFormat this reader takes.
std::optional<TiffSamples> SamplesOf(std::uint16_t format, std::uint16_t bits) {
  if (format == SAMPLEFORMAT_UINT) {
    switch (bits) {
      case 1:
        return TiffSamples::k1;
      case 2:
        return TiffSamples::k2;
      case 4:
        return TiffSamples::k4;
      case 8:
        return TiffSamples::k8;
      case 16:
        return TiffSamples::k16;
      case 32:
        return TiffSamples::k32;
      default:
        return std::nullopt;
    }
  }
  if (format == SAMPLEFORMAT_IEEEFP && bits == 16) return TiffSamples::kHalf;
  if (format == SAMPLEFORMAT_IEEEFP && bits == 32) return TiffSamples::kFloat;
  return std::nullopt;
}

bool IsPacked(TiffSamples samples) {
  return samples == TiffSamples::k1 || samples == TiffSamples::k2 || samples == TiffSamples::k4;
}

std::string Pixels(std::uint32_t width, std::uint32_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// Decoded strips and tiles, left unwritten until libtiff fills them, so
// that a file whose data ends early never makes its pages resident.
class ChunkBuffer {
 public:
  unsigned char* Sized(std::size_t size) {
    if (size != size_) {
      bytes_ = std::make_unique_for_overwrite<unsigned char[]>(size);
      size_ = size;
    }
    return bytes_.get();
  }
  unsigned char* Data() const { return bytes_.get(); }

 private:
  std::unique_ptr<unsigned char[]> bytes_;
  std::size_t size_ = 0;
};

class TiffReader final : public ImageFileReader {
 public:
  // False when the file's first image is in a layout left to the other
  // library, or cannot be read (then OpenError() says why).
  bool Open(const std::string& path) {
    struct stat status {};
    if (stat(path.c_str(), &status) != 0) return Fail("cannot find the file's size");
    fileSize_ = static_cast<std::uint64_t>(status.st_size);
    // libtiff's tags and tables of strips hold bytes of the file, at most
    // four times as wide in memory (SHORT counts in 64-bit tables).
    // Strips and tiles are decoded into buffers of ours, and predictors
    // undone a row at a time.
    if (!OpenWithin(path, std::max(4 * fileSize_, kSmallestChunkLimit))) return false;
    return ReadLayout() && ReadHeader();
  }

  std::string OpenError() const { return messages_.HasError() ? messages_.Error() : failure_; }

  const ImageHeader& Header() const override { return header_; }

  bool ReadRows(int begin, int end, int channels, SampleType type, void* data) override {
    messages_.Clear();
    failure_.clear();
    if (begin < 0 || end > header_.height || begin >= end || channels < 1 ||
        channels > header_.channels) {
      return Fail("rows or channels outside the image");
    }
    const TiffRowConverter convert = ConverterFor(layout_, type);
    if (!convert) return Fail("TIFF samples are read as their own type or as float");
    auto* out = static_cast<unsigned char*>(data);
    const bool read = header_.tileWidth > 0 ? ReadTiles(begin, end, channels, convert, type, out)
                                            : ReadStrips(begin, end, channels, convert, type, out);
    if (!read) failed_ = true;
    return read;
  }

  bool Finish() override { return !failed_; }

  std::string Error() const override { return messages_.HasError() ? messages_.Error() : failure_; }

 private:
  // libtiff allowed `largest` bytes in any one allocation it makes.
  bool OpenWithin(const std::string& path, std::uint64_t largest) {
    TIFFOpenOptionsSetMaxSingleMemAlloc(messages_.Options(),
                                        static_cast<tmsize_t>(std::min<std::uint64_t>(
                                            largest, std::numeric_limits<tmsize_t>::max())));
    // "m": read, not map, so that a file cut short while read fails rather
    // than faults.
    tif_.reset(TIFFOpenExt(path.c_str(), "rm", messages_.Options()));
    if (!tif_) {
      if (!messages_.HasError()) failure_ = "not a TIFF file libtiff can open";
      return false;
    }
    // Errors libtiff met but opened past are no reason to refuse the file.
    messages_.Clear();
    return true;
  }

  // Which files are taken: grey, min-is-black or min-is-white, of 1, 2, 4,
  // 8, 16 or 32-bit unsigned, half or float samples; RGB of the same but
  // the packed; palettes of 1 to 8 or 16-bit indices; in strips or tiles,
  // contiguous or in planes.
  bool ReadLayout() {
    TIFF* tif = tif_.get();
    std::uint16_t bits = 1, format = SAMPLEFORMAT_UINT, spp = 1, planar = PLANARCONFIG_CONTIG,
                  compression = COMPRESSION_NONE, photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
    const std::optional<TiffSamples> samples = SamplesOf(format, bits);
    if (!samples || spp < 1 || spp > kMostChannels) return false;
    layout_.samples = *samples;
    layout_.minIsWhite = photometric == PHOTOMETRIC_MINISWHITE;
    const bool grey = photometric == PHOTOMETRIC_MINISBLACK || layout_.minIsWhite;
    const bool rgb = photometric == PHOTOMETRIC_RGB && spp >= 3 && !IsPacked(*samples);
    const bool palette = photometric == PHOTOMETRIC_PALETTE && spp == 1 &&
                         format == SAMPLEFORMAT_UINT && *samples != TiffSamples::k32;
    if (!(grey || rgb || palette)) return false;
    if (palette && !ReadPalette(bits)) return false;
    if (planar != PLANARCONFIG_CONTIG && planar != PLANARCONFIG_SEPARATE) return false;
    if (!IsTakenCompression(compression)) return false;
    // Textures are read by the other library as one image of several
    // resolutions, and an XMP packet overrides its tags there.
    char* text = nullptr;
    if (TIFFGetField(tif, TIFFTAG_PIXAR_TEXTUREFORMAT, &text)) return false;
    std::uint32_t xmpSize = 0;
    void* xmp = nullptr;
    if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &xmpSize, &xmp)) return false;
    spp_ = spp;
    separate_ = planar == PLANARCONFIG_SEPARATE && spp > 1;
    photometric_ = photometric;
    return true;
  }

  // The colour map's 2^bits entries of 16 bits. Old writers stored 8-bit
  // colours in them: a map with no entry above 255 is taken as one, as
  // libtiff's own RGBA reader takes it.
  bool ReadPalette(std::uint16_t bits) {
    std::uint16_t *red = nullptr, *green = nullptr, *blue = nullptr;
    if (!TIFFGetField(tif_.get(), TIFFTAG_COLORMAP, &red, &green, &blue) || !red || !green ||
        !blue) {
      return false;
    }
    const std::size_t entries = std::size_t{1} << bits;
    palette_.red.assign(red, red + entries);
    palette_.green.assign(green, green + entries);
    palette_.blue.assign(blue, blue + entries);
    const auto Narrow = [](const std::vector<std::uint16_t>& map) {
      return std::all_of(map.begin(), map.end(), [](std::uint16_t v) { return v < 256; });
    };
    if (Narrow(palette_.red) && Narrow(palette_.green) && Narrow(palette_.blue)) {
      for (auto* map : {&palette_.red, &palette_.green, &palette_.blue}) {
        for (std::uint16_t& v : *map) v = static_cast<std::uint16_t>(v * 257);
      }
    }
    layout_.palette = &palette_;
    return true;
  }

  bool ReadHeader() {
    TIFF* tif = tif_.get();
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    constexpr std::uint32_t kIntMax = std::numeric_limits<int>::max();
    if (width == 0 || height == 0 || width > kIntMax || height > kIntMax) return false;
    header_.width = static_cast<int>(width);
    header_.height = static_cast<int>(height);
    header_.channels = layout_.palette ? 3 : spp_;
    header_.sampleType = PresentedType(layout_);
    const bool tiled = TIFFIsTiled(tif);
    if (tiled) {
      std::uint32_t tileWidth = 0, tileHeight = 0;
      TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
      if (tileWidth == 0 || tileHeight == 0 || tileWidth > kIntMax || tileHeight > kIntMax) {
        return false;
      }
      header_.tileWidth = static_cast<int>(tileWidth);
      header_.tileHeight = static_cast<int>(tileHeight);
      rowBytes_ = TIFFTileRowSize64(tif);
    } else {
      std::uint32_t rows = 0;
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
      rowsPerStrip_ = static_cast<int>(std::clamp<std::uint32_t>(rows, 1, height));
      rowBytes_ = TIFFScanlineSize64(tif);
    }
    if (!SizeChunks(tiled)) return false;
    FindAlpha(spp_);
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    header_.orientation = orientation;
    return ReadPlacement() && FindMore();
  }

  // Strips and tiles are decoded whole, one for each plane: a file whose
  // chunks would take more than its image needs is refused before they are
  // allocated.
  bool SizeChunks(bool tiled) {
    TIFF* tif = tif_.get();
    const std::uint64_t planes = separate_ ? spp_ : 1;
    const std::uint64_t chunk = tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    const std::uint64_t image =
        TIFFScanlineSize64(tif) * static_cast<std::uint64_t>(header_.height);
    if (chunk == 0 || rowBytes_ == 0 || image == 0) return false;
    const std::uint64_t chunks = chunk * planes;
    if (chunks <= LargestChunkBytes(image * planes)) return true;
    const std::string what = tiled ? "tiles of " +
                                         Pixels(static_cast<std::uint32_t>(header_.tileWidth),
                                                static_cast<std::uint32_t>(header_.tileHeight)) +
                                         " pixels"
                                   : "strips of " + std::to_string(rowsPerStrip_) + " rows";
    return Fail(ChunksTooLarge(what, chunks, static_cast<std::uint64_t>(header_.width),
                               static_cast<std::uint64_t>(header_.height)));
  }

  // Channel 3 of four or more is alpha unless the extra samples say
  // otherwise; the extra samples follow the colour channels, and the last
  // alpha among them wins.
  void FindAlpha(int channels) {
    header_.alphaChannel = channels >= 4 ? 3 : -1;
    std::uint16_t count = 0;
    std::uint16_t* kinds = nullptr;
    bool unassociated = false;
    if (TIFFGetField(tif_.get(), TIFFTAG_EXTRASAMPLES, &count, &kinds) && kinds) {
      const int colour = photometric_ == PHOTOMETRIC_RGB ? 3 : 1;
      for (int i = 0, c = colour; i < count && c < channels; ++i, ++c) {
        if (kinds[i] == EXTRASAMPLE_ASSOCALPHA) {
          header_.alphaChannel = c;
        } else if (kinds[i] == EXTRASAMPLE_UNASSALPHA) {
          header_.alphaChannel = c;
          unassociated = true;
        } else if (header_.alphaChannel == c) {
          header_.alphaChannel = -1;
        }
      }
    }
    header_.premultiplied = header_.alphaChannel >= 0 && !unassociated;
  }
  // Resolutions give the pixel aspect ratio, and scale the positions (in
  // resolution units) to pixels; the display window comes from Pixar's
  // full-size tags.
  bool ReadPlacement() {
    TIFF* tif = tif_.get();
    float xResolution = 0.0f, yResolution = 0.0f;
    const bool hasX = TIFFGetField(tif, TIFFTAG_XRESOLUTION, &xResolution) != 0;
    const bool hasY = TIFFGetField(tif, TIFFTAG_YRESOLUTION, &yResolution) != 0;
    if (!hasX) xResolution = 0.0f;
    if (!hasY) yResolution = 0.0f;
    if (xResolution != 0.0f && yResolution != 0.0f) header_.pixelAspect = yResolution / xResolution;
    float xPosition = 0.0f, yPosition = 0.0f;
    TIFFGetField(tif, TIFFTAG_XPOSITION, &xPosition);
    TIFFGetField(tif, TIFFTAG_YPOSITION, &yPosition);
    const bool resolved = hasX || hasY;
    if (!PixelPosition(xPosition * (resolved ? xResolution : 1.0f), header_.x) ||
        !PixelPosition(yPosition * (resolved ? yResolution : 1.0f), header_.y)) {
      return false;
    }
    std::uint32_t fullWidth = 0, fullHeight = 0;
    TIFFGetField(tif, TIFFTAG_PIXAR_IMAGEFULLWIDTH, &fullWidth);
    TIFFGetField(tif, TIFFTAG_PIXAR_IMAGEFULLLENGTH, &fullHeight);
    if (fullWidth != 0 && fullHeight != 0) {
      constexpr std::uint32_t kIntMax = std::numeric_limits<int>::max();
      if (fullWidth > kIntMax || fullHeight > kIntMax) return false;
      header_.fullWidth = static_cast<int>(fullWidth);
      header_.fullHeight = static_cast<int>(fullHeight);
    } else {
      header_.fullX = header_.x;
      header_.fullY = header_.y;
      header_.fullWidth = header_.width;
      header_.fullHeight = header_.height;
    }
    return true;
  }

  // A second directory libtiff can read; the first is read again after,
  // since a failed read leaves none.
  bool FindMore() {
    if (TIFFLastDirectory(tif_.get())) return true;
    header_.holdsMore = TIFFSetDirectory(tif_.get(), 1) != 0;
    if (!TIFFSetDirectory(tif_.get(), 0)) return false;
    // What the second directory gets wrong is no fault of the first.
    messages_.Clear();
    return true;
  }

  // Strip or tile `chunk` lies within the file, past its header: libtiff
  // would otherwise read a chunk at offset 0, or one its byte count cannot
  // hold, from whatever bytes are there.
  bool InFile(std::uint32_t chunk, const char* kind) {
    TIFF* tif = tif_.get();
    int error = 0;
    const std::uint64_t offset = TIFFGetStrileOffsetWithErr(tif, chunk, &error);
    const std::uint64_t bytes = error ? 0 : TIFFGetStrileByteCountWithErr(tif, chunk, &error);
    const std::uint64_t headerBytes = TIFFIsBigTIFF(tif) ? 16 : 8;
    if (!error && offset >= headerBytes && offset <= fileSize_ && bytes <= fileSize_ - offset) {
      return true;
    }
    return Fail("its " + std::string(kind) + " " + std::to_string(chunk) + " at offset " +
                std::to_string(offset) + " (" + std::to_string(bytes) +
                " bytes) lies outside the file's " + std::to_string(fileSize_) + " bytes");
  }

  // The strip holding `row` of `plane`, decoded into its cache.
  const unsigned char* Strip(int row, int plane) {
    const std::uint32_t strip = TIFFComputeStrip(tif_.get(), static_cast<std::uint32_t>(row),
                                                 static_cast<std::uint16_t>(plane));
    if (strips_.size() <= static_cast<std::size_t>(plane)) strips_.resize(plane + 1);
    CachedStrip& cached = strips_[plane];
    if (cached.index == strip) return cached.samples.Data();
    const tmsize_t size = TIFFStripSize(tif_.get());
    if (size <= 0) {
      Fail("cannot size the strips");
      return nullptr;
    }
    if (!InFile(strip, "strip")) return nullptr;
    cached.index = kNoStrip;
    unsigned char* samples = cached.samples.Sized(static_cast<std::size_t>(size));
    const int first = row / rowsPerStrip_ * rowsPerStrip_;
    const std::uint64_t needed =
        rowBytes_ * static_cast<std::uint64_t>(std::min(rowsPerStrip_, header_.height - first));
    const tmsize_t got = TIFFReadEncodedStrip(tif_.get(), strip, samples, size);
    if (got < 0 || static_cast<std::uint64_t>(got) < needed) {
      Fail("cannot decode the strip");
      return nullptr;
    }
    cached.index = strip;
    return samples;
  }

  bool ReadStrips(int begin, int end, int channels, TiffRowConverter convert, SampleType type,
                  unsigned char* out) {
    const std::size_t width = static_cast<std::size_t>(header_.width);
    const std::size_t sampleBytes = SampleBytes(type);
    const std::size_t outRow = width * channels * sampleBytes;
    for (int row = begin; row < end; ++row) {
      unsigned char* to = out + outRow * static_cast<std::size_t>(row - begin);
      const std::uint64_t inStrip = rowBytes_ * static_cast<std::uint64_t>(row % rowsPerStrip_);
      if (separate_) {
        for (int c = 0; c < channels; ++c) {
          const unsigned char* strip = Strip(row, c);
          if (!strip) return false;
          convert(layout_, strip + inStrip, 1, c, 1, width, to + c * sampleBytes, channels);
        }
      } else {
        const unsigned char* strip = Strip(row, 0);
        if (!strip) return false;
        convert(layout_, strip + inStrip, spp_, 0, channels, width, to, channels);
      }
    }
    return true;
  }

  bool ReadTiles(int begin, int end, int channels, TiffRowConverter convert, SampleType type,
                 unsigned char* out) {
    const tmsize_t size = TIFFTileSize(tif_.get());
    if (size <= 0) return Fail("cannot size the tiles");
    unsigned char* tile = tile_.Sized(static_cast<std::size_t>(size));
    const int tileWidth = header_.tileWidth, tileHeight = header_.tileHeight;
    const std::uint64_t needed = rowBytes_ * static_cast<std::uint64_t>(tileHeight);
    const std::size_t sampleBytes = SampleBytes(type);
    const std::size_t outRow = static_cast<std::size_t>(header_.width) * channels * sampleBytes;
    const int planes = separate_ ? channels : 1;
    for (int top = begin / tileHeight * tileHeight; top < end; top += tileHeight) {
      const int first = std::max(top, begin), last = std::min(top + tileHeight, end);
      for (int left = 0; left < header_.width; left += tileWidth) {
        const int across = std::min(tileWidth, header_.width - left);
        for (int plane = 0; plane < planes; ++plane) {
          const std::uint32_t index = TIFFComputeTile(tif_.get(), static_cast<std::uint32_t>(left),
                                                      static_cast<std::uint32_t>(top), 0,
                                                      static_cast<std::uint16_t>(plane));
          if (!InFile(index, "tile")) return false;
          const tmsize_t got = TIFFReadEncodedTile(tif_.get(), index, tile, size);
          if (got < 0 || static_cast<std::uint64_t>(got) < needed) {
            return Fail("cannot decode the tile");
          }
          for (int row = first; row < last; ++row) {
            const unsigned char* from = tile + rowBytes_ * static_cast<std::uint64_t>(row - top);
            unsigned char* to = out + outRow * static_cast<std::size_t>(row - begin) +
                                static_cast<std::size_t>(left) * channels * sampleBytes;
            if (separate_) {
              convert(layout_, from, 1, plane, 1, across, to + plane * sampleBytes, channels);
            } else {
              convert(layout_, from, spp_, 0, channels, across, to, channels);
            }
          }
        }
      }
    }
    return true;
  }

  bool Fail(const std::string& why) {
    if (!messages_.HasError()) failure_ = why;
    return false;
  }

  static constexpr int kMostChannels = 16;
  static constexpr std::uint32_t kNoStrip = std::numeric_limits<std::uint32_t>::max();

  struct CachedStrip {
    std::uint32_t index = kNoStrip;
    ChunkBuffer samples;
  };

  TiffMessages messages_;  // outlives the file, whose handlers point at it
  std::unique_ptr<TIFF, TiffCloser> tif_;
  std::uint64_t fileSize_ = 0;
  ImageHeader header_;
  TiffLayout layout_;
  TiffPalette palette_;
  int spp_ = 1;
  std::uint16_t photometric_ = PHOTOMETRIC_MINISBLACK;
  bool separate_ = false;
  int rowsPerStrip_ = 1;
  std::uint64_t rowBytes_ = 0;  // of a strip's or a tile's row, of one plane
  std::vector<CachedStrip> strips_;
  ChunkBuffer tile_;
  std::string failure_;
  bool failed_ = false;
};

}  // namespace

ReaderResult OpenTiffFile(const std::string& path) {
  const sim::Result<std::array<unsigned char, 4>> magic = ReadMagic(path);
  if (!magic) return sim::Failure{magic.Error()};
  if (!StartsLikeTiff(*magic)) return nullptr;
  auto reader = std::make_unique<TiffReader>();
  if (reader->Open(path)) return reader;
  // A layout left to another library leaves no error.
  const std::string why = reader->OpenError();
  if (why.empty()) return nullptr;
  return sim::Failure{why};
}

}  // namespace cli
