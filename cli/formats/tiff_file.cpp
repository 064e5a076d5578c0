/*
 * Reads the first image of a TIFF file by ranges of rows through libtiff, taking the layouts it
 * can convert itself and leaving the others to another library. OpenTiffFile looks at the first
 * four bytes; TiffReader then checks the tags, fills the header and keeps what decoding needs to
 * know. ReadRows picks one conversion function for the file's samples and the type asked for, and
 * runs it over strips or tiles. A null reader with an empty error means that the file is not taken
 * here, one with a text that reading it failed.
 */
#include "formats/tiff_file.h"

#include <Imath/half.h>
#include <tiffio.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <system_error>
#include <type_traits>
#include <vector>

#include "formats/tiff_messages.h"

namespace cli {
namespace {

// What the file stores: the layouts this reader takes.
enum class FileSamples : std::uint8_t { k8, k16, kHalf, kFloat };

std::size_t BytesOf(FileSamples samples) {
  switch (samples) {
    case FileSamples::k8:
      return 1;
    case FileSamples::k16:
    case FileSamples::kHalf:
      return 2;
    case FileSamples::kFloat:
      return 4;
  }
  return 4;
}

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
      // libtiff can be built without some of these codecs; such a file is then turned down at
      // opening rather than at its first strip.
      return TIFFIsCODECConfigured(compression) != 0;
    default:
      return false;
  }
}

// 42 marks classic TIFF and 43 BigTIFF, as a 16-bit number in the file's own byte order: "II" 42 0
// is little-endian, "MM" 0 42 big-endian.
bool StartsLikeTiff(const std::array<unsigned char, 4>& magic) {
  const bool little =
      magic[0] == 'I' && magic[1] == 'I' && magic[3] == 0 && (magic[2] == 42 || magic[2] == 43);
  const bool big =
      magic[0] == 'M' && magic[1] == 'M' && magic[2] == 0 && (magic[3] == 42 || magic[3] == 43);
  return little || big;
}

// The first four bytes, or false when the file cannot be read.
bool ReadMagic(const std::string& path, std::array<unsigned char, 4>& magic, std::string& error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    error = std::error_code(errno, std::generic_category()).message();
    return false;
  }
  magic.fill(0);
  const std::size_t got = std::fread(magic.data(), 1, magic.size(), file);
  std::fclose(file);
  // Zeros match neither byte order, so a file of three bytes counts as no TIFF rather than as a
  // read error.
  if (got < magic.size()) magic.fill(0);
  return true;
}

// A float position in whole pixels, truncated as the other library does;
// false when it leaves the int range.
bool PixelPosition(float position, int& pixels) {
  // Written as a negated test so that NaN, for which both comparisons are false, is refused too.
  // 12.9 becomes 12 and -0.5 becomes 0.
  if (!(position > -2147483648.0f && position < 2147483648.0f)) return false;
  pixels = static_cast<int>(position);
  return true;
}

template <typename From>
float ToFloat(From v) {
  // Integers are scaled by their largest value, so 255 and 65535 both become 1.0 and an 8-bit 51
  // about 0.2. Half and float samples pass unscaled and may lie outside 0 to 1.
  if constexpr (std::is_same_v<From, std::uint8_t>) {
    return static_cast<float>(v) * (1.0f / 255.0f);
  } else if constexpr (std::is_same_v<From, std::uint16_t>) {
    return static_cast<float>(v) * (1.0f / 65535.0f);
  } else if constexpr (std::is_same_v<From, Imath::half>) {
    return static_cast<float>(v);
  } else {
    return v;
  }
}

// `pixels` pixels of `channels` samples from `from` (a sample every
// `fromStride` samples per pixel) into `to` (every `toStride`), as float or
// as the file's own type; a file stored min-is-white is turned over.
using ConvertFn = void (*)(const unsigned char* from, std::size_t fromStride, unsigned char* to,
                           std::size_t toStride, int channels, std::size_t pixels);

// Takes the first `channels` samples of each pixel and steps over the others. For RGB out of RGBA
// the strides are 4 and 3, so pixel 2 is read from sample 8 and written at sample 6. The strides
// count samples, not bytes.
template <typename From, typename To, bool invert>
void Convert(const unsigned char* from, std::size_t fromStride, unsigned char* to,
             std::size_t toStride, int channels, std::size_t pixels) {
  for (std::size_t p = 0; p < pixels; ++p) {
    for (int c = 0; c < channels; ++c) {
      From v;
      // Copied bytewise because the buffers are plain bytes, with no promise of alignment for
      // wider types.
      std::memcpy(&v, from + (p * fromStride + c) * sizeof(From), sizeof(From));
      // Right for 8-bit samples only, the one type ConverterFor inverts: a stored 0, which is
      // white, becomes 255.
      if constexpr (invert) v = static_cast<From>(255 - v);
      To out;
      if constexpr (std::is_same_v<To, float>) {
        out = ToFloat(v);
      } else {
        out = v;
      }
      std::memcpy(to + (p * toStride + c) * sizeof(To), &out, sizeof(To));
    }
  }
}

// Only the file's own type and float are asked for.
template <typename From, bool invert = false>
ConvertFn OwnOrFloat(SampleType own, SampleType type) {
  // Tested first, so that a half file, whose own type is given as kFloat, is widened and not
  // copied as 2-byte samples.
  if (type == SampleType::kFloat) return &Convert<From, float, invert>;
  if (type == own) return &Convert<From, From, invert>;
  return nullptr;
}

// Null when the type is neither the file's own nor float, such as k16 for an 8-bit file; ReadRows
// turns that into a failure. Only 8-bit needs the inverted variant, since ReadLayout refuses
// min-is-white at other depths.
ConvertFn ConverterFor(FileSamples file, bool minIsWhite, SampleType type) {
  switch (file) {
    case FileSamples::k8:
      return minIsWhite ? OwnOrFloat<std::uint8_t, true>(SampleType::k8, type)
                        : OwnOrFloat<std::uint8_t>(SampleType::k8, type);
    case FileSamples::k16:
      return OwnOrFloat<std::uint16_t>(SampleType::k16, type);
    case FileSamples::kHalf:
      return OwnOrFloat<Imath::half>(SampleType::kFloat, type);
    case FileSamples::kFloat:
      return OwnOrFloat<float>(SampleType::kFloat, type);
  }
  return nullptr;
}

struct TiffCloser {
  void operator()(TIFF* tif) const { TIFFClose(tif); }
};

// Serves one file, and only after Open has returned true. messages_ collects what libtiff reports
// and failure_ the reader's own reasons; where both exist, libtiff's is told. ReadRows reuses the
// cached strips and the tile buffer, so calls on one reader must not overlap.
class TiffReader final : public ImageFileReader {
 public:
  // False when the file's first image is in a layout left to the other
  // library, or cannot be read (then Error() says why).
  bool Open(const std::string& path) {
    // "m": read, not map, so that a file cut short while read fails rather
    // than faults.
    tif_.reset(TIFFOpenExt(path.c_str(), "rm", messages_.Options()));
    if (!tif_) {
      if (!messages_.HasError()) failure_ = "not a TIFF file libtiff can open";
      return false;
    }
    // Errors libtiff met but opened past are no reason to refuse the file.
    messages_.Clear();
    // In this order, since ReadHeader works from samples_, separate_ and photometric_, which
    // ReadLayout sets.
    return ReadLayout() && ReadHeader();
  }

  std::string OpenError() const { return messages_.HasError() ? messages_.Error() : failure_; }

  const ImageHeader& Header() const override { return header_; }

  // Writes rows begin to end - 1 without padding, each pixel reduced to its first `channels`
  // channels. Messages are cleared first, so Error speaks of the latest call. An empty range is
  // refused like one outside the image.
  bool ReadRows(int begin, int end, int channels, SampleType type, void* data) override {
    messages_.Clear();
    failure_.clear();
    if (begin < 0 || end > header_.height || begin >= end || channels < 1 ||
        channels > header_.channels) {
      return Fail("rows or channels outside the image");
    }
    const ConvertFn convert = ConverterFor(samples_, minIsWhite_, type);
    if (!convert) return Fail("TIFF samples are read as their own type or as float");
    auto* out = static_cast<unsigned char*>(data);
    const bool read = header_.tileWidth > 0 ? ReadTiles(begin, end, channels, convert, type, out)
                                            : ReadStrips(begin, end, channels, convert, type, out);
    // Sticks for the reader's life, so Finish stays false even if later rows decode. Requests
    // refused above return before this and do not count.
    if (!read) failed_ = true;
    return read;
  }

  bool Finish() override { return !failed_; }

  std::string Error() const override { return messages_.HasError() ? messages_.Error() : failure_; }

 private:
  // Which files are taken: grey and RGB, 8 or 16-bit unsigned, half or
  // float, in strips or tiles, contiguous or in planes.
  bool ReadLayout() {
    TIFF* tif = tif_.get();
    // libtiff fetches tags through variadic calls and writes by the tag's own type, so these have
    // to be 16 bits wide. Its default for a missing bit depth is 1, which the tests below refuse.
    std::uint16_t bits = 1, format = SAMPLEFORMAT_UINT, spp = 1, planar = PLANARCONFIG_CONTIG,
                  compression = COMPRESSION_NONE, photometric = 0;
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // This tag has no default, and without it the samples have no known meaning. Like the other
    // refusals here, this one sets no text of its own.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &photometric)) return false;
    if (format == SAMPLEFORMAT_UINT && bits == 8) {
      samples_ = FileSamples::k8;
    } else if (format == SAMPLEFORMAT_UINT && bits == 16) {
      samples_ = FileSamples::k16;
    } else if (format == SAMPLEFORMAT_IEEEFP && bits == 16) {
      samples_ = FileSamples::kHalf;
    } else if (format == SAMPLEFORMAT_IEEEFP && bits == 32) {
      samples_ = FileSamples::kFloat;
    } else {
      return false;
    }
    // The other library turns over min-is-white samples of 8 bits only.
    minIsWhite_ = photometric == PHOTOMETRIC_MINISWHITE;
    // Only the first channel has to be grey; further ones are extra samples that FindAlpha sorts
    // out.
    const bool grey =
        photometric == PHOTOMETRIC_MINISBLACK || (minIsWhite_ && samples_ == FileSamples::k8);
    const bool rgb = photometric == PHOTOMETRIC_RGB && spp >= 3;
    if (!(grey || rgb) || spp < 1 || spp > kMostChannels) return false;
    if (planar != PLANARCONFIG_CONTIG && planar != PLANARCONFIG_SEPARATE) return false;
    if (!IsTakenCompression(compression)) return false;
    // Textures are read by the other library as one image of several
    // resolutions, and an XMP packet overrides its tags there.
    char* text = nullptr;
    if (TIFFGetField(tif, TIFFTAG_PIXAR_TEXTUREFORMAT, &text)) return false;
    std::uint32_t xmpSize = 0;
    void* xmp = nullptr;
    if (TIFFGetField(tif, TIFFTAG_XMLPACKET, &xmpSize, &xmp)) return false;
    // With one sample per pixel both arrangements store the same bytes, so such a file is treated
    // as contiguous.
    separate_ = planar == PLANARCONFIG_SEPARATE && spp > 1;
    photometric_ = photometric;
    return true;
  }

  bool ReadHeader() {
    TIFF* tif = tif_.get();
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &height);
    constexpr std::uint32_t kIntMax = std::numeric_limits<int>::max();
    // The header and the row arithmetic use int, so larger sizes are refused before the casts.
    if (width == 0 || height == 0 || width > kIntMax || height > kIntMax) return false;
    header_.width = static_cast<int>(width);
    header_.height = static_cast<int>(height);
    std::uint16_t spp = 1;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &spp);
    header_.channels = spp;
    // Half files are announced as float, the only type ConverterFor offers for them.
    header_.sampleType = samples_ == FileSamples::k8    ? SampleType::k8
                         : samples_ == FileSamples::k16 ? SampleType::k16
                                                        : SampleType::kFloat;
    // Strips and tiles are decoded whole, one for each plane: files whose
    // strips or tiles would take more are left to the other library rather
    // than allocated here.
    const bool tiled = TIFFIsTiled(tif);
    const std::uint64_t chunk = tiled ? TIFFTileSize64(tif) : TIFFStripSize64(tif);
    // libtiff answers 0 when the size cannot be computed. The limit is 256 MiB over all planes:
    // three planes with strips of 100 MiB are refused, while one contiguous strip of 100 MiB
    // passes.
    if (chunk == 0 || chunk * (separate_ ? spp : 1) > kLargestChunks) return false;
    if (tiled) {
      std::uint32_t tileWidth = 0, tileHeight = 0;
      TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth);
      TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileHeight);
      if (tileWidth == 0 || tileHeight == 0 || tileWidth > kIntMax || tileHeight > kIntMax) {
        return false;
      }
      // A tile width above 0 is also what sends ReadRows to ReadTiles.
      header_.tileWidth = static_cast<int>(tileWidth);
      header_.tileHeight = static_cast<int>(tileHeight);
    } else {
      std::uint32_t rows = 0;
      TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rows);
      // The tag's default is the largest 32-bit number, meaning one strip for the whole image; for
      // 1080 rows it becomes 1080. The lower bound keeps Strip and ReadStrips from dividing by 0.
      rowsPerStrip_ = static_cast<int>(std::clamp<std::uint32_t>(rows, 1, height));
    }
    FindAlpha(spp);
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    header_.orientation = orientation;
    // FindMore comes last because it moves libtiff to the second directory, while everything
    // before it reads tags of the first.
    return ReadPlacement() && FindMore();
  }

  // Channel 3 of four or more is alpha unless the extra samples say
  // otherwise; the extra samples follow the colour channels, and the last
  // alpha among them wins.
  void FindAlpha(int channels) {
    // Five RGB channels whose extra samples are unspecified and unassociated alpha start with
    // alpha at 3; the first entry clears that to -1, and the second sets 4 and makes the alpha
    // straight.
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
    // Alpha counts as premultiplied unless a tag says unassociated, so four channels without an
    // extra samples tag give channel 3, premultiplied.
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
    // A pixel's width over its height, the inverse of the resolutions' ratio: 150 across and 300
    // down give 2.0. If either is missing or 0, the header's default stands.
    if (xResolution != 0.0f && yResolution != 0.0f) header_.pixelAspect = yResolution / xResolution;
    float xPosition = 0.0f, yPosition = 0.0f;
    TIFFGetField(tif, TIFFTAG_XPOSITION, &xPosition);
    TIFFGetField(tif, TIFFTAG_YPOSITION, &yPosition);
    const bool resolved = hasX || hasY;
    // A position of 2 at 300 pixels per unit is pixel 600. Without any resolution, positions are
    // taken as pixels already.
    if (!PixelPosition(xPosition * (resolved ? xResolution : 1.0f), header_.x) ||
        !PixelPosition(yPosition * (resolved ? yResolution : 1.0f), header_.y)) {
      return false;
    }
    std::uint32_t fullWidth = 0, fullHeight = 0;
    TIFFGetField(tif, TIFFTAG_PIXAR_IMAGEFULLWIDTH, &fullWidth);
    TIFFGetField(tif, TIFFTAG_PIXAR_IMAGEFULLLENGTH, &fullHeight);
    // Full sizes count only as a pair, and then fullX and fullY keep their defaults; otherwise the
    // display window is the image's own rectangle.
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
    // Strips and tiles are read from the current directory, so without a way back to the first the
    // file cannot be used.
    if (!TIFFSetDirectory(tif_.get(), 0)) return false;
    // What the second directory gets wrong is no fault of the first.
    messages_.Clear();
    return true;
  }

  // The size of that many pixels as stored in one chunk: a chunk of a planar file holds one
  // channel, any other holds them all. For 100 pixels of 16-bit RGB that is 200 or 600 bytes.
  std::size_t PixelsBytes(std::size_t pixels) const {
    return pixels * (separate_ ? 1 : header_.channels) * BytesOf(samples_);
  }

  // The strip holding `row` of `plane`, decoded into its cache.
  const unsigned char* Strip(int row, int plane) {
    // Each plane keeps its latest strip, so reading a planar file row by row does not decode the
    // strips again for every channel. The pointer is good until the next call for the same plane;
    // null means that decoding failed.
    const std::uint32_t strip = TIFFComputeStrip(tif_.get(), static_cast<std::uint32_t>(row),
                                                 static_cast<std::uint16_t>(plane));
    if (strips_.size() <= static_cast<std::size_t>(plane)) strips_.resize(plane + 1);
    CachedStrip& cached = strips_[plane];
    if (cached.index == strip) return cached.samples.data();
    const tmsize_t size = TIFFStripSize(tif_.get());
    if (size <= 0) return nullptr;
    // Cleared before the buffer is overwritten, so that a failed decode is not taken for the
    // cached strip next time.
    cached.index = kNoStrip;
    cached.samples.resize(static_cast<std::size_t>(size));
    // The strip's first row: with 32 rows per strip, row 70 lies in the one starting at 64. In an
    // image of 80 rows that last strip holds only 16, and no more is demanded of it.
    const int first = row / rowsPerStrip_ * rowsPerStrip_;
    const std::size_t needed =
        PixelsBytes(static_cast<std::size_t>(header_.width) *
                    static_cast<std::size_t>(std::min(rowsPerStrip_, header_.height - first)));
    const tmsize_t got = TIFFReadEncodedStrip(tif_.get(), strip, cached.samples.data(), size);
    // A strip that decodes short is refused, as its remaining rows would be stale or zero bytes.
    if (got < 0 || static_cast<std::size_t>(got) < needed) return nullptr;
    cached.index = strip;
    return cached.samples.data();
  }

  bool ReadStrips(int begin, int end, int channels, ConvertFn convert, SampleType type,
                  unsigned char* out) {
    const std::size_t width = static_cast<std::size_t>(header_.width);
    const std::size_t sampleBytes = SampleBytes(type);
    const std::size_t outRow = width * channels * sampleBytes;
    for (int row = begin; row < end; ++row) {
      unsigned char* to = out + outRow * static_cast<std::size_t>(row - begin);
      // The row's place within its strip: row 70 is row 6 of a strip of 32.
      const std::size_t inStrip = static_cast<std::size_t>(row % rowsPerStrip_);
      if (separate_) {
        for (int c = 0; c < channels; ++c) {
          const unsigned char* strip = Strip(row, c);
          if (!strip) return Fail("cannot decode the strip");
          // One channel at a time, from neighbouring samples in the plane to every `channels`-th
          // sample of the output row, which interleaves them.
          convert(strip + PixelsBytes(width * inStrip), 1, to + c * sampleBytes, channels, 1,
                  width);
        }
      } else {
        const unsigned char* strip = Strip(row, 0);
        if (!strip) return Fail("cannot decode the strip");
        convert(strip + PixelsBytes(width * inStrip), header_.channels, to, channels, channels,
                width);
      }
    }
    return true;
  }

  // Decodes each tile that touches the rows into the one buffer and copies the overlap. Nothing is
  // kept between calls, so ranges that follow the tile rows avoid decoding a tile twice.
  bool ReadTiles(int begin, int end, int channels, ConvertFn convert, SampleType type,
                 unsigned char* out) {
    const tmsize_t size = TIFFTileSize(tif_.get());
    if (size <= 0) return Fail("cannot size the tiles");
    tile_.resize(static_cast<std::size_t>(size));
    const int tileWidth = header_.tileWidth, tileHeight = header_.tileHeight;
    // Tiles at the right and bottom edges are stored at full size too, so a whole tile is always
    // demanded.
    const std::size_t needed =
        PixelsBytes(static_cast<std::size_t>(tileWidth) * static_cast<std::size_t>(tileHeight));
    const std::size_t sampleBytes = SampleBytes(type);
    const std::size_t outRow = static_cast<std::size_t>(header_.width) * channels * sampleBytes;
    // Planes beyond the channels asked for are not decoded at all.
    const int planes = separate_ ? channels : 1;
    // Starts at the tile row holding `begin`: for row 100 and tiles 64 high, at 64. The first pass
    // then copies only from row 100 up to 127, or to the last row asked for.
    for (int top = begin / tileHeight * tileHeight; top < end; top += tileHeight) {
      const int first = std::max(top, begin), last = std::min(top + tileHeight, end);
      for (int left = 0; left < header_.width; left += tileWidth) {
        // Leaves out the padding of the last column: an image 100 wide with tiles of 64 takes 36
        // pixels from the second.
        const int across = std::min(tileWidth, header_.width - left);
        for (int plane = 0; plane < planes; ++plane) {
          const std::uint32_t tile = TIFFComputeTile(tif_.get(), static_cast<std::uint32_t>(left),
                                                     static_cast<std::uint32_t>(top), 0,
                                                     static_cast<std::uint16_t>(plane));
          const tmsize_t got = TIFFReadEncodedTile(tif_.get(), tile, tile_.data(), size);
          if (got < 0 || static_cast<std::size_t>(got) < needed)
            return Fail("cannot decode the tile");
          for (int row = first; row < last; ++row) {
            // Rows inside the buffer are a full tile width apart, even where fewer pixels are
            // copied.
            const unsigned char* from =
                tile_.data() + PixelsBytes(static_cast<std::size_t>(row - top) * tileWidth);
            unsigned char* to = out + outRow * static_cast<std::size_t>(row - begin) +
                                static_cast<std::size_t>(left) * channels * sampleBytes;
            if (separate_) {
              convert(from, 1, to + plane * sampleBytes, channels, 1, across);
            } else {
              convert(from, header_.channels, to, channels, channels, across);
            }
          }
        }
      }
    }
    return true;
  }

  bool Fail(const char* why) {
    // libtiff's own message says more than the general reason given here, so it is kept when there
    // is one.
    if (!messages_.HasError()) failure_ = why;
    return false;
  }

  static constexpr int kMostChannels = 16;
  static constexpr std::uint64_t kLargestChunks = std::uint64_t{1} << 28;
  // No real strip index, so a fresh or failed cache entry matches no request.
  static constexpr std::uint32_t kNoStrip = std::numeric_limits<std::uint32_t>::max();

  struct CachedStrip {
    std::uint32_t index = kNoStrip;
    std::vector<unsigned char> samples;
  };

  TiffMessages messages_;  // outlives the file, whose handlers point at it
  std::unique_ptr<TIFF, TiffCloser> tif_;
  ImageHeader header_;
  FileSamples samples_ = FileSamples::k8;
  std::uint16_t photometric_ = PHOTOMETRIC_MINISBLACK;
  bool minIsWhite_ = false;
  bool separate_ = false;
  int rowsPerStrip_ = 1;
  // One entry for each plane read so far; contiguous files use entry 0 alone.
  std::vector<CachedStrip> strips_;
  std::vector<unsigned char> tile_;
  std::string failure_;
  bool failed_ = false;
};

}  // namespace

std::unique_ptr<ImageFileReader> OpenTiffFile(const std::string& path, std::string& error) {
  // Cleared at the start because callers tell a file not taken from one that failed by whether
  // this is empty.
  error.clear();
  std::array<unsigned char, 4> magic{};
  if (!ReadMagic(path, magic, error)) return nullptr;
  if (!StartsLikeTiff(magic)) return nullptr;
  auto reader = std::make_unique<TiffReader>();
  if (!reader->Open(path)) {
    error = reader->OpenError();
    return nullptr;
  }
  return reader;
}

}  // namespace cli
