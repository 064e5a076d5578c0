// TIFF files through libtiff read as OpenImageIO reads them, and files our
// writer makes read back as those of OpenImageIO's writer, byte for byte.
#include "formats/tiff_file.h"

#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "formats/openimageio_header.h"
#include "image_file_paths.h"

namespace {

using cli::OutputHeader;
using cli::SampleType;
using image_file_paths::Encode;
using image_file_paths::ExpectSameHeader;
using image_file_paths::ExpectSameReading;
using image_file_paths::Opened;
using image_file_paths::ReadAll;
using Bytes = std::vector<unsigned char>;

using image_file_paths::TemporaryDirectory;
using image_file_paths::WriteFile;

// The file is read whole, as raw bytes. A file that cannot be opened gives an empty vector and no
// failure of its own, so check a path before indexing into the result.
Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// A fixture as libtiff writes it, samples a pseudo-random pattern of bytes
// (so every float and half bit pattern may appear).
struct Fixture {
  // The default size fits neither the tiles nor the strips evenly. With strips of 5 rows, 19 rows
  // make three full strips and one of 4, and tiles of 16 make a 2 x 2 grid whose right and bottom
  // tiles are partly padding.
  std::uint32_t width = 21, height = 19;
  std::uint16_t channels = 3, bits = 8, format = SAMPLEFORMAT_UINT;
  std::uint16_t photometric = PHOTOMETRIC_RGB;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  std::uint16_t compression = COMPRESSION_NONE;
  std::uint16_t predictor = PREDICTOR_NONE;
  std::vector<std::uint16_t> extras;  // none: no ExtraSamples tag
  std::uint32_t tile = 0;             // square tiles of this size, else strips
  std::uint32_t rowsPerStrip = 5;
  // An unset optional leaves its tag out of the file, which is a different case from writing the
  // tag's default value.
  std::optional<std::uint16_t> orientation;
  std::optional<float> xResolution, yResolution, xPosition, yPosition;
  std::optional<std::uint16_t> resolutionUnit;
  // Zero stands for no tag here, so a full size of zero cannot be written through a fixture.
  std::uint32_t fullWidth = 0, fullHeight = 0;
  bool bigEndian = false;
  // The directories share one set of tags, but their samples differ, because WriteFixture carries
  // its generator's state from one to the next.
  int directories = 1;
  const char* textureFormat = nullptr;
  const char* xmp = nullptr;
  const char* pageName = nullptr;
};

// Must run after the open and before the first sample of a directory, because libtiff works out
// the scanline and tile sizes from these tags. The tile size or rows per strip is left to the
// caller, which sets it next.
void SetTags(TIFF* tif, const Fixture& f) {
  TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, f.width);
  TIFFSetField(tif, TIFFTAG_IMAGELENGTH, f.height);
  TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, f.channels);
  TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, f.bits);
  TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, f.format);
  TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, f.photometric);
  TIFFSetField(tif, TIFFTAG_PLANARCONFIG, f.planar);
  // The compression goes in ahead of the predictor and the JPEG colour mode below. Those tags
  // belong to the codec, and libtiff knows them only once the codec is chosen; set earlier, they
  // would be refused as unknown.
  TIFFSetField(tif, TIFFTAG_COMPRESSION, f.compression);
  if (f.predictor != PREDICTOR_NONE) TIFFSetField(tif, TIFFTAG_PREDICTOR, f.predictor);
  if (!f.extras.empty()) {
    // This tag takes a count and then a pointer through a variable argument list, which does no
    // conversion. The cast to int gives libtiff the width it reads there; a plain size_t would not
    // match.
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, static_cast<int>(f.extras.size()), f.extras.data());
  }
  if (f.orientation) TIFFSetField(tif, TIFFTAG_ORIENTATION, *f.orientation);
  if (f.xResolution) TIFFSetField(tif, TIFFTAG_XRESOLUTION, *f.xResolution);
  if (f.yResolution) TIFFSetField(tif, TIFFTAG_YRESOLUTION, *f.yResolution);
  if (f.resolutionUnit) TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, *f.resolutionUnit);
  if (f.xPosition) TIFFSetField(tif, TIFFTAG_XPOSITION, *f.xPosition);
  if (f.yPosition) TIFFSetField(tif, TIFFTAG_YPOSITION, *f.yPosition);
  if (f.fullWidth) TIFFSetField(tif, TIFFTAG_PIXAR_IMAGEFULLWIDTH, f.fullWidth);
  if (f.fullHeight) TIFFSetField(tif, TIFFTAG_PIXAR_IMAGEFULLLENGTH, f.fullHeight);
  if (f.textureFormat) TIFFSetField(tif, TIFFTAG_PIXAR_TEXTUREFORMAT, f.textureFormat);
  if (f.pageName) TIFFSetField(tif, TIFFTAG_PAGENAME, f.pageName);
  if (f.xmp) {
    // The length is that of the text without its terminating null, so the packet in the file ends
    // at its last character.
    TIFFSetField(tif, TIFFTAG_XMLPACKET, static_cast<std::uint32_t>(std::strlen(f.xmp)), f.xmp);
  }
  if (f.photometric == PHOTOMETRIC_PALETTE) {
    // libtiff copies 2^bits entries from each of the three pointers, so the map must have that
    // length: 256 entries for 8 bits, 4096 for 12.
    std::vector<std::uint16_t> map(std::size_t{1} << f.bits);
    // For 8 bits this is an even grey ramp, from 0 up to 255 x 257 = 65535. For deeper palettes
    // the cast wraps, so entry 256 becomes 65792 - 65536 = 256. WriteRows puts its own map in
    // place of this one when it is given one.
    for (std::size_t i = 0; i < map.size(); ++i) map[i] = static_cast<std::uint16_t>(i * 257);
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data(), map.data());
  }
  if (f.compression == COMPRESSION_JPEG) {
    // A setting for the codec while it runs, not a tag that is stored in the file.
    TIFFSetField(tif, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
  }
}

// The same fixture gives the same file each time, since the generator starts from a fixed state.
// Two fixtures of one layout that differ only in a tag therefore hold the same stored samples,
// which the min-is-white test on planes relies on. The function returns void because ASSERT_TRUE
// needs that.
void WriteFixture(const std::string& path, const Fixture& f) {
  // The mode fixes the byte order of the file. The buffers below stay in this machine's order, and
  // libtiff swaps multi-byte samples as it writes them if the two differ.
  TIFF* tif = TIFFOpen(path.c_str(), f.bigEndian ? "wb" : "wl");
  ASSERT_TRUE(tif);
  // Declared outside the loop over directories, so a second directory gets other samples than the
  // first and a reader that picks the wrong one gives different pixels.
  std::uint32_t state = 12345;
  const auto Fill = [&](Bytes& bytes) {
    for (unsigned char& b : bytes) {
      state = state * 1103515245u + 12345u;
      // The byte comes from bits 16 to 23, because the low bits of such a generator repeat after
      // short periods.
      b = static_cast<unsigned char>(state >> 16);
    }
  };
  for (int d = 0; d < f.directories; ++d) {
    SetTags(tif, f);
    if (f.tile > 0) {
      TIFFSetField(tif, TIFFTAG_TILEWIDTH, f.tile);
      TIFFSetField(tif, TIFFTAG_TILELENGTH, f.tile);
      // The size follows from the tags set just above. With separate planes it covers one channel,
      // otherwise all the channels of the tile.
      Bytes tile(static_cast<std::size_t>(TIFFTileSize(tif)));
      // libtiff numbers the tiles of separate planes one plane after another and counts them all,
      // so one loop serves both arrangements. An image of 21 x 19 in tiles of 16 has 4 tiles when
      // contiguous and 16 as four planes.
      for (std::uint32_t t = 0; t < TIFFNumberOfTiles(tif); ++t) {
        Fill(tile);
        TIFFWriteEncodedTile(tif, t, tile.data(), static_cast<tmsize_t>(tile.size()));
      }
    } else {
      TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, f.rowsPerStrip);
      Bytes row(static_cast<std::size_t>(TIFFScanlineSize(tif)));
      // A contiguous scanline already holds every channel, so one pass is enough. Separate planes
      // need a pass for each channel.
      const int planes = f.planar == PLANARCONFIG_SEPARATE ? f.channels : 1;
      for (int plane = 0; plane < planes; ++plane) {
        // Rows go in rising order within a plane, as compressed strips can only be written from
        // their first row onwards.
        for (std::uint32_t y = 0; y < f.height; ++y) {
          Fill(row);
          TIFFWriteScanline(tif, row.data(), y, static_cast<std::uint16_t>(plane));
        }
      }
    }
    // Writing the directory flushes its data and leaves libtiff with a fresh, empty one. That is
    // why the tags are set again at the top of the loop.
    TIFFWriteDirectory(tif);
  }
  TIFFClose(tif);
}

// The fixtures' files in one directory.
class TiffFiles : public testing::Test {
 protected:
  // The name is the file name without its extension, and using it twice in one test overwrites the
  // first file. If the fixture cannot be written, the failure is recorded but the path is still
  // returned, so the test goes on to fail at its own open as well.
  std::string Make(const std::string& name, const Fixture& f) {
    const std::string path = directory_.File(name + ".tif");
    WriteFixture(path, f);
    return path;
  }
  // googletest builds a new fixture object for each test, so each has its own directory and file
  // names may repeat between tests.
  TemporaryDirectory directory_;
};

// The name serves both as the file's name and as the end of the test's name. It must be unique
// within its table and made of letters, digits or underscores, or googletest refuses to register
// the cases.
struct ReadCase {
  const char* name;
  Fixture fixture;
};

constexpr std::uint16_t kUnspecified = EXTRASAMPLE_UNSPECIFIED;
constexpr std::uint16_t kAssociated = EXTRASAMPLE_ASSOCALPHA;
constexpr std::uint16_t kUnassociated = EXTRASAMPLE_UNASSALPHA;

// A single channel where zero is black; size, strips and the remaining tags keep the fixture's
// defaults.
Fixture Grey(std::uint16_t bits = 8, std::uint16_t format = SAMPLEFORMAT_UINT) {
  Fixture f;
  f.channels = 1;
  f.photometric = PHOTOMETRIC_MINISBLACK;
  f.bits = bits;
  f.format = format;
  return f;
}

// Channels and photometric are already those of RGB by default, so only the depth and format need
// setting.
Fixture Rgb(std::uint16_t bits = 8, std::uint16_t format = SAMPLEFORMAT_UINT) {
  Fixture f;
  f.bits = bits;
  f.format = format;
  return f;
}

// Takes the fixture by value and returns the changed copy, so that a table row can be built in one
// expression and changes can be nested around WithAlpha.
template <typename Change>
Fixture With(Fixture f, Change change) {
  change(f);
  return f;
}

Fixture WithAlpha(Fixture f, std::vector<std::uint16_t> extras) {
  // Adds one channel for each extra sample listed, and at least one. Rgb() with two extras has 5
  // channels; with an empty list it would have 4 and no ExtraSamples tag. The size is read before
  // the list is moved from on the next line.
  f.channels = static_cast<std::uint16_t>(f.channels + std::max<std::size_t>(1, extras.size()));
  f.extras = std::move(extras);
  return f;
}

// A layout belongs in this table when both readers should agree on its header and samples. Layouts
// our reader passes on go in kDeclinedCases, and those where the other library is no reference go
// in kHandCases with samples worked out by hand.
const ReadCase kReadCases[] = {
    {"grey8", Grey()},
    {"grey16", Grey(16)},
    {"greyHalf", Grey(16, SAMPLEFORMAT_IEEEFP)},
    {"greyFloat", Grey(32, SAMPLEFORMAT_IEEEFP)},
    {"greyMinIsWhite8", With(Grey(), [](Fixture& f) { f.photometric = PHOTOMETRIC_MINISWHITE; })},
    {"greyAlphaUnassociated", WithAlpha(Grey(), {kUnassociated})},
    {"greyAlphaAssociated16", WithAlpha(Grey(16), {kAssociated})},
    {"greyAlphaUnspecified", WithAlpha(Grey(), {kUnspecified})},
    {"greyTwoChannelsNoExtraSamples", With(Grey(), [](Fixture& f) { f.channels = 2; })},
    {"greyFourChannelsAlphaSecond", WithAlpha(Grey(), {kUnspecified, kUnassociated, kUnspecified})},
    {"rgb8", Rgb()},
    {"rgb16", Rgb(16)},
    {"rgbHalf", Rgb(16, SAMPLEFORMAT_IEEEFP)},
    {"rgbFloat", Rgb(32, SAMPLEFORMAT_IEEEFP)},
    {"rgbaUnassociated", WithAlpha(Rgb(), {kUnassociated})},
    {"rgbaAssociated", WithAlpha(Rgb(), {kAssociated})},
    {"rgbaUnspecified", WithAlpha(Rgb(), {kUnspecified})},
    {"rgbaNoExtraSamples", With(Rgb(), [](Fixture& f) { f.channels = 4; })},
    {"rgbaFloatAssociated", WithAlpha(Rgb(32, SAMPLEFORMAT_IEEEFP), {kAssociated})},
    {"rgbFiveChannelsAlphaLast", WithAlpha(Rgb(16), {kUnspecified, kUnassociated})},
    {"rgbFiveChannelsTwoAlphas", WithAlpha(Rgb(), {kUnassociated, kAssociated})},
    {"rgba16Planes", With(WithAlpha(Rgb(16), {kUnassociated}),
                          [](Fixture& f) { f.planar = PLANARCONFIG_SEPARATE; })},
    {"rgbaFloatPlanesOneStripEach", With(WithAlpha(Rgb(32, SAMPLEFORMAT_IEEEFP), {kUnassociated}),
                                         [](Fixture& f) {
                                           f.planar = PLANARCONFIG_SEPARATE;
                                           // One strip for each plane: the rows per strip equal
                                           // the 19 rows of the image, so no strip is cut short.
                                           f.rowsPerStrip = f.height;
                                         })},
    {"rgbStripsOfOneRow", With(Rgb(), [](Fixture& f) { f.rowsPerStrip = 1; })},
    {"rgbStripsOfMoreRowsThanTheImage", With(Rgb(), [](Fixture& f) { f.rowsPerStrip = 1000; })},
    {"rgbTiled", With(Rgb(), [](Fixture& f) { f.tile = 16; })},
    {"rgba16TiledPlanes", With(WithAlpha(Rgb(16), {kUnassociated}),
                               [](Fixture& f) {
                                 f.tile = 16;
                                 f.planar = PLANARCONFIG_SEPARATE;
                               })},
    {"rgbHalfTiledLargerThanTheImage",
     With(Rgb(16, SAMPLEFORMAT_IEEEFP), [](Fixture& f) { f.tile = 64; })},
    {"rgb16Lzw", With(Rgb(16),
                      [](Fixture& f) {
                        f.compression = COMPRESSION_LZW;
                        // The predictor stores differences between neighbouring pixels of the same
                        // channel, so after decompression the reader must add them up along the
                        // row. At 16 bits the sums are of whole samples, not of bytes.
                        f.predictor = PREDICTOR_HORIZONTAL;
                      })},
    {"rgbaDeflate", With(WithAlpha(Rgb(), {kUnassociated}),
                         [](Fixture& f) { f.compression = COMPRESSION_ADOBE_DEFLATE; })},
    {"rgbFloatDeflateFloatPredictor", With(Rgb(32, SAMPLEFORMAT_IEEEFP),
                                           [](Fixture& f) {
                                             f.compression = COMPRESSION_ADOBE_DEFLATE;
                                             // This predictor regroups the bytes of a row's floats
                                             // by significance before taking differences, so
                                             // undoing it takes a different path from the
                                             // horizontal one.
                                             f.predictor = PREDICTOR_FLOATINGPOINT;
                                           })},
    {"rgbPackBits", With(Rgb(), [](Fixture& f) { f.compression = COMPRESSION_PACKBITS; })},
    {"rgbZstdTiled", With(Rgb(16),
                          [](Fixture& f) {
                            f.compression = COMPRESSION_ZSTD;
                            f.tile = 16;
                          })},
    {"rgb16BigEndian", With(Rgb(16), [](Fixture& f) { f.bigEndian = true; })},
    {"rgbaFloatBigEndianLzw", With(WithAlpha(Rgb(32, SAMPLEFORMAT_IEEEFP), {kUnassociated}),
                                   [](Fixture& f) {
                                     f.bigEndian = true;
                                     // Combines the two steps whose order matters: the bytes must
                                     // be decompressed before the floats in them can be swapped to
                                     // this machine's order.
                                     f.compression = COMPRESSION_LZW;
                                   })},
    {"orientation3", With(Rgb(), [](Fixture& f) { f.orientation = 3; })},
    {"orientation6", With(Rgb(), [](Fixture& f) { f.orientation = 6; })},
    {"orientation8", With(Rgb(), [](Fixture& f) { f.orientation = 8; })},
    {"resolutionSquare", With(Rgb(),
                              [](Fixture& f) {
                                f.xResolution = 72.0f;
                                f.yResolution = 72.0f;
                                f.resolutionUnit = RESUNIT_INCH;
                              })},
    {"resolutionTwiceAsTall", With(Rgb(),
                                   [](Fixture& f) {
                                     f.xResolution = 1.0f;
                                     // Resolution counts pixels per unit, so a pixel here is 1
                                     // unit across and half a unit down. No resolution unit is
                                     // set, and the ratio does not need one.
                                     f.yResolution = 2.0f;
                                   })},
    {"resolutionOdd", With(Rgb(),
                           [](Fixture& f) {
                             f.xResolution = 2.9f;
                             // Neither value is exact in binary, so the ratio of about 2.517
                             // depends on how it is computed and rounded, and the two headers must
                             // still agree.
                             f.yResolution = 7.3f;
                             f.resolutionUnit = RESUNIT_CENTIMETER;
                           })},
    {"resolutionAcrossOnly", With(Rgb(), [](Fixture& f) { f.xResolution = 300.0f; })},
    {"resolutionZero", With(Rgb(),
                            [](Fixture& f) {
                              // A zero across would be the divisor in yResolution / xResolution.
                              // Both readers must settle on the same header for it.
                              f.xResolution = 0.0f;
                              f.yResolution = 72.0f;
                            })},
    {"position", With(Rgb(),
                      [](Fixture& f) {
                        f.xPosition = 3.0f;
                        // Row 5 is the first row of the second strip at the default of 5 rows per
                        // strip, which keeps this case within what the other library can read in
                        // bands. Moving it to 3 or 4 would break the comparison for that reason
                        // alone.
                        f.yPosition = 5.0f;
                      })},
    {"positionInResolutionUnits", With(Rgb(),
                                       [](Fixture& f) {
                                         // 0.7 x 10 rounds to 7 in float, 6.99... in double.
                                         f.xPosition = 0.7f;
                                         // 0.5 x 10 gives row 5, again the first row of a strip.
                                         f.yPosition = 0.5f;
                                         f.xResolution = 10.0f;
                                         f.yResolution = 10.0f;
                                       })},
    {"positionWithOneResolution", With(Rgb(),
                                       [](Fixture& f) {
                                         f.xPosition = 3.0f;
                                         f.yPosition = 5.0f;
                                         // Only the resolution across is present, so the case
                                         // fixes what happens to the positions when half of the
                                         // pair is missing.
                                         f.xResolution = 2.0f;
                                       })},
    {"fullSize", With(Rgb(),
                      [](Fixture& f) {
                        f.xPosition = 2.0f;
                        f.yPosition = 5.0f;
                        f.fullWidth = 40;
                        // The full size has room for the image at its position: 2 + 21 = 23 of 40
                        // columns and 5 + 19 = 24 of 30 rows.
                        f.fullHeight = 30;
                      })},
    {"fullWidthOnly", With(Rgb(), [](Fixture& f) { f.fullWidth = 40; })},
    // The page's name is no image name to the other library.
    {"pageName", With(Rgb(), [](Fixture& f) { f.pageName = "page one"; })},
    {"twoDirectories", With(Rgb(), [](Fixture& f) { f.directories = 2; })},
    {"twoTiledDirectories", With(Rgb(16),
                                 [](Fixture& f) {
                                   f.directories = 2;
                                   // Our reader accepts tiles and a second directory together,
                                   // which tells this case apart from the texture one further
                                   // down.
                                   f.tile = 16;
                                 })},
};

class TiffReading : public TiffFiles, public testing::WithParamInterface<ReadCase> {};

TEST_P(TiffReading, ReadsAsTheOtherLibrary) {
  ExpectSameReading(Make(GetParam().name, GetParam().fixture), &cli::OpenTiffFile);
}

// The lambda names each test after its case, as in
// Layouts/TiffReading.ReadsAsTheOtherLibrary/grey8. Without it the tests would only be numbered,
// and the numbers would shift whenever a case is inserted.
INSTANTIATE_TEST_SUITE_P(Layouts, TiffReading, testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The other library reads strips below a data window's top only when the
// top falls on a strip's first row, or in one band (its positions above
// keep to that); ours reads them in bands all the same.
TEST_F(TiffFiles, ReadsPositionedStripsInBands) {
  const std::string path = Make("positioned", With(Rgb(16), [](Fixture& f) {
                                  f.xPosition = 0.36f;
                                  // 0.3 x 10 puts the top at row 3, inside the first strip of 5
                                  // rows rather than at the start of one. Across, 0.36 x 10 is
                                  // 3.6, so the two headers must also agree on how a fraction
                                  // becomes a whole column.
                                  f.yPosition = 0.3f;
                                  f.xResolution = 10.0f;
                                  f.yResolution = 10.0f;
                                }));
  std::unique_ptr<cli::ImageFileReader> ours = Opened(cli::OpenTiffFile(path));
  ASSERT_TRUE(ours);
  std::unique_ptr<cli::ImageFileReader> theirs = Opened(cli::OpenWithOpenImageIO(path));
  ASSERT_TRUE(theirs);
  ExpectSameHeader(ours->Header(), theirs->Header());
  EXPECT_EQ(ours->Header().y, 3);
  // Ours reads the 19 rows in bands of 16 and 3, so the first band ends inside a strip. The other
  // library is given the whole height as one band, which is the way it can read this file.
  EXPECT_EQ(ReadAll(*ours, SampleType::k16, 16),
            ReadAll(*theirs, SampleType::k16, theirs->Header().height));
}

// Layouts left to the other library: the reader declines them, without an
// error, and that library reads them.
const ReadCase kDeclinedCases[] = {
    {"cmyk", With(Rgb(),
                  [](Fixture& f) {
                    f.channels = 4;
                    // Separated with four channels is ink rather than light, so treating the
                    // channels as RGB and alpha would give wrong colours.
                    f.photometric = PHOTOMETRIC_SEPARATED;
                  })},
    {"jpeg", With(Rgb(),
                  [](Fixture& f) {
                    f.compression = COMPRESSION_JPEG;
                    // JPEG works on blocks, and libtiff wants strips whose height is a multiple of
                    // 8 rows. The default of 5 would be refused at the write.
                    f.rowsPerStrip = 16;
                  })},
    {"twelveBits", Grey(12)},
    {"signed16", Grey(16, SAMPLEFORMAT_INT)},
    {"double", Grey(64, SAMPLEFORMAT_IEEEFP)},
    {"rgbFourBits", Rgb(4)},
    {"paletteOfTwelveBits",
     With(Grey(12), [](Fixture& f) { f.photometric = PHOTOMETRIC_PALETTE; })},
    {"texture", With(Rgb(),
                     [](Fixture& f) {
                       f.tile = 16;
                       f.directories = 2;
                       // rgbTiled and twoTiledDirectories show that neither the tiles nor the
                       // second directory is a reason to decline, so what this case checks is the
                       // texture format tag.
                       f.textureFormat = "Plain Texture";
                     })},
    {"xmp",
     With(Rgb(), [](Fixture& f) { f.xmp = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"></x:xmpmeta>"; })},
};

class TiffDeclining : public TiffFiles, public testing::WithParamInterface<ReadCase> {};

TEST_P(TiffDeclining, LeavesTheFileToTheOtherLibrary) {
  const std::string path = Make(GetParam().name, GetParam().fixture);
  const cli::ReaderResult own = cli::OpenTiffFile(path);
  // An open has three outcomes: an error, a success holding a reader, and a success holding null,
  // which means the file is left to another reader. Both parts of the check are needed, since an
  // error would also give no reader.
  EXPECT_TRUE(own && !*own) << own.Error();
  const cli::ReaderResult library = cli::OpenWithOpenImageIO(path);
  EXPECT_TRUE(library) << library.Error();
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffDeclining, testing::ValuesIn(kDeclinedCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Sets a SHORT or LONG tag of a little-endian file's first directory.
void PatchTag(Bytes& tiff, std::uint16_t tag, std::uint32_t value) {
  // Puts two bytes together with the low one first, so the bytes 2 and 1 read as 2 + 256 = 258.
  const auto U16 = [&](std::size_t at) { return std::uint16_t(tiff[at] | tiff[at + 1] << 8); };
  std::uint32_t directory;
  // Bytes 4 to 7 of a classic TIFF header hold the offset of the first directory. They are copied
  // in this machine's byte order, as are the values written below, so this needs a little-endian
  // machine as well as a little-endian file.
  std::memcpy(&directory, tiff.data() + 4, 4);
  for (std::size_t i = 0, entries = U16(directory); i < entries; ++i) {
    // A directory is a two-byte count followed by entries of 12 bytes: tag, type, count, then the
    // value at byte 8. Entry 3 therefore starts 2 + 36 = 38 bytes into the directory.
    const std::size_t entry = directory + 2 + 12 * i;
    if (U16(entry) != tag) continue;
    if (U16(entry + 2) == TIFF_SHORT) {
      // Only the low 16 bits fit a SHORT, so 100000 would be stored as 34464.
      const auto v = static_cast<std::uint16_t>(value);
      std::memcpy(tiff.data() + entry + 8, &v, 2);
    } else {
      // This is right only for a tag with a single value. With more, the field holds the offset of
      // an array, and the patch would move the array instead of changing a value. Fixtures whose
      // strip or tile tags are patched therefore have exactly one chunk.
      std::memcpy(tiff.data() + entry + 8, &value, 4);
    }
    return;
  }
  // Reached only when no entry matched. The failure is not fatal, so the caller carries on with
  // the bytes unchanged.
  ADD_FAILURE() << "no tag " << tag;
}

// A small file claiming tiles of gigabytes is refused before anything is
// allocated for them, rather than left to a library that would allocate them.
TEST_F(TiffFiles, RefusesTilesFarLargerThanTheImage) {
  Bytes bytes = ReadFile(Make("tiles", With(Rgb(), [](Fixture& f) { f.tile = 16; })));
  PatchTag(bytes, TIFFTAG_TILEWIDTH, 16384);
  PatchTag(bytes, TIFFTAG_TILELENGTH, 16384);
  const std::string path = directory_.File("huge tiles.tif");
  WriteFile(path, bytes);
  const cli::ReaderResult own = cli::OpenTiffFile(path);
  // The result must be an error and not a null reader, because null would pass the file on to the
  // other library.
  EXPECT_FALSE(own);
  // The figure is 16384 x 16384 pixels x 3 channels x 1 byte = 805306368. The message is compared
  // word for word, so a change to its wording in the reader needs one here too.
  EXPECT_EQ(own.Error(),
            "its tiles of 16384x16384 pixels would take 805306368 bytes to decode, more than its "
            "image of 21x19 pixels holds");
}

TEST_F(TiffFiles, DeclinesFilesOfOtherFormats) {
  const std::string path = directory_.File("png.tif");
  // The bytes are a PNG signature and a few zeros under a name ending in .tif, so the reader has
  // to decide by the contents and not by the extension.
  WriteFile(path, {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 0});
  const cli::ReaderResult own = cli::OpenTiffFile(path);
  EXPECT_TRUE(own && !*own) << own.Error();
}

// A damaged file gives libtiff's words and nothing on standard error, at
// the open or at the rows.
void ExpectFailure(const std::string& path) {
  // The capture lasts until GetCapturedStderr at the end, and googletest allows one at a time.
  // Nothing between may return early, so the checks here are EXPECT and not ASSERT.
  testing::internal::CaptureStderr();
  const cli::ReaderResult opened = cli::OpenTiffFile(path);
  std::string error = opened.Error();
  if (opened && *opened) {
    cli::ImageFileReader* reader = (*opened).get();
    const cli::ImageHeader& h = reader->Header();
    std::vector<float> samples(static_cast<std::size_t>(h.width) * h.height * h.channels);
    // Bands follow the rows of tiles, so each begins where a tile does. Files in strips are read
    // 16 rows at a time, and the last band is cut to the image's height.
    const int band = h.tileHeight > 0 ? h.tileHeight : 16;
    bool read = true;
    for (int begin = 0; read && begin < h.height; begin += band) {
      // The loop stops at the first failing band, so the error picked up afterwards is the one
      // that band left behind.
      read =
          reader->ReadRows(begin, std::min(h.height, begin + band), h.channels, SampleType::kFloat,
                           samples.data() + static_cast<std::size_t>(begin) * h.width * h.channels);
    }
    // Finish is called only if every band was read. Damage may show at either point, and either
    // one counts as the expected failure.
    EXPECT_FALSE(read && reader->Finish()) << path;
    error = reader->Error();
  }
  EXPECT_NE(error, "") << path;
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST_F(TiffFiles, DamagedFilesGiveErrors) {
  const Fixture deflated = With(WithAlpha(Rgb(16), {kUnassociated}), [](Fixture& f) {
    f.compression = COMPRESSION_ADOBE_DEFLATE;
    f.width = 64;
    f.height = 64;
    // The rows per strip equal the height, so the file is a header, a single strip and then the
    // directory. Both kinds of damage below rely on that order.
    f.rowsPerStrip = 64;
  });
  const Bytes whole = ReadFile(Make("whole", deflated));
  // libtiff puts the directory after the strips: cut short, the file has none.
  const std::string cut = directory_.File("cut.tif");
  // The samples are noise that deflate can hardly shrink, some 64 x 64 x 4 x 2 = 32768 bytes, so
  // half the file ends well inside the strip. The header still points to a directory that is no
  // longer there.
  WriteFile(cut, Bytes(whole.begin(), whole.begin() + whole.size() / 2));
  ExpectFailure(cut);
  // Strips that inflate to nothing.
  Bytes scrambled = whole;
  // Starting at 8 leaves the header whole, and stopping halfway leaves the directory at the end
  // whole. The file still describes itself correctly and only its compressed data is broken.
  for (std::size_t at = 8; at < scrambled.size() / 2; ++at) scrambled[at] ^= 0x5a;
  const std::string bad = directory_.File("scrambled.tif");
  WriteFile(bad, scrambled);
  ExpectFailure(bad);
  const std::string header = directory_.File("header.tif");
  // A valid little-endian header whose directory offset, 0x0fffffff, lies far past the 8 bytes of
  // the file.
  WriteFile(header, {'I', 'I', 42, 0, 0xff, 0xff, 0xff, 0x0f});
  ExpectFailure(header);
  // This file is not created, so the open itself must report the error.
  ExpectFailure(directory_.File("missing.tif"));
}

// A tiled file whose last tile is cut off: the header reads, the rows fail.
TEST_F(TiffFiles, MissingTileGivesAnError) {
  const Fixture tiled = With(Rgb(), [](Fixture& f) {
    f.tile = 16;
    f.width = 32;
    // 32 x 32 pixels in tiles of 16 make exactly four tiles, which is why the last offset is read
    // at index 3 below.
    f.height = 32;
  });
  const std::string path = Make("tiled", tiled);
  TIFF* tif = TIFFOpen(path.c_str(), "r");
  ASSERT_TRUE(tif);
  toff_t* offsets = nullptr;
  ASSERT_TRUE(TIFFGetField(tif, TIFFTAG_TILEOFFSETS, &offsets));
  // The array belongs to libtiff and goes away with the close, so the value is copied out first.
  const toff_t last = offsets[3];
  TIFFClose(tif);
  // The directory follows the tiles; the last tile's bytes point past the end.
  Bytes bytes = ReadFile(path);
  const std::string moved = directory_.File("moved.tif");
  for (std::size_t at = 0; at + 4 <= bytes.size(); ++at) {
    std::uint32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    // The directory is not parsed: any four bytes holding the last tile's offset are taken for its
    // entry, at whatever alignment. Requiring a place after that offset leaves the earlier tiles'
    // pixels alone even if they happen to hold the same number.
    if (v == last && at > last) {
      // Just under 2^31, far beyond this small file, yet still a valid 32-bit offset.
      v = 0x7fffff00;
      std::memcpy(bytes.data() + at, &v, 4);
    }
  }
  WriteFile(moved, bytes);
  // The open must still succeed, so that the failure checked next comes from reading the rows.
  EXPECT_TRUE(Opened(cli::OpenTiffFile(moved)));
  ExpectFailure(moved);
}

// A file of one strip holding `rows` as given (each row's bytes as the file
// stores them, in this machine's byte order), with `map` as its colour map.
std::string WriteRows(const std::string& path, Fixture f, const std::vector<Bytes>& rows,
                      std::vector<std::uint16_t> map = {}) {
  // The height comes from the number of rows given, whatever the fixture says.
  f.height = static_cast<std::uint32_t>(rows.size());
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  // A function that returns a value cannot use ASSERT_TRUE, so the failure is recorded and the
  // path returned by hand.
  EXPECT_TRUE(tif);
  if (!tif) return path;
  SetTags(tif, f);
  if (!map.empty()) {
    // The map holds all the reds, then the greens, then the blues, n entries each. It replaces the
    // grey ramp that SetTags stored for palette images, so it has to be set afterwards.
    const std::size_t n = map.size() / 3;
    TIFFSetField(tif, TIFFTAG_COLORMAP, map.data(), map.data() + n, map.data() + 2 * n);
  }
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, f.height);
  for (std::uint32_t y = 0; y < f.height; ++y) {
    Bytes row = rows[y];
    // libtiff reads a full scanline from the buffer. A shorter row is padded with zeros, so a
    // short table entry cannot make it read past the end.
    row.resize(static_cast<std::size_t>(TIFFScanlineSize(tif)));
    TIFFWriteScanline(tif, row.data(), y, 0);
  }
  TIFFClose(tif);
  return path;
}

// Call sites name T themselves, because the type decides the width of the result: the same
// literals would be four bytes each if deduced as int. The bytes are in this machine's order.
template <typename T>
Bytes BytesOf(std::initializer_list<T> values) {
  Bytes bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), std::data(values), bytes.size());
  return bytes;
}

// A palette of 2^bits entries, each channel red, green, blue in turn; the
// entries given first, the others black.
std::vector<std::uint16_t> Palette(int bits, std::vector<std::array<std::uint16_t, 3>> colours) {
  const std::size_t n = std::size_t{1} << bits;
  std::vector<std::uint16_t> map(3 * n);
  for (std::size_t i = 0; i < colours.size(); ++i) {
    // The colours are turned from one triple per entry into one run per channel. Two entries of
    // {300, 400, 500} and {65535, 0, 65535} with 1 bit become 300, 65535, 400, 0, 500, 65535. More
    // colours than 2^bits would spill into the next channel's run.
    for (std::size_t c = 0; c < 3; ++c) map[c * n + i] = colours[i][c];
  }
  return map;
}

// Layouts the other library reads wrongly or not at all, checked against
// samples worked out by hand: read as the presented type and as float.
struct HandCase {
  const char* name;
  Fixture fixture;
  std::vector<Bytes> rows;
  // Left empty for images without a palette, in which case WriteRows sets no map of its own.
  std::vector<std::uint16_t> map;
  // The type the reader's header must announce. It may be wider than what is stored: one-bit grey
  // is presented as 8 bits, and a palette as the 16 bits of its map.
  SampleType presented;
  int channels;
  Bytes own;                  // as the presented type, empty for float only
  std::vector<float> floats;  // every channel of every pixel
};

// The height is left at its default, since WriteRows sets it from the rows.
Fixture Layout(std::uint16_t photometric, std::uint16_t bits, std::uint32_t width,
               std::uint16_t channels = 1, std::uint16_t format = SAMPLEFORMAT_UINT) {
  Fixture f;
  f.photometric = photometric;
  f.bits = bits;
  f.width = width;
  f.channels = channels;
  f.format = format;
  return f;
}

// Integers' shares in float, as the readers multiply them.
constexpr float k8 = 1.0f / 255.0f, k16 = 1.0f / 65535.0f;
constexpr std::uint16_t kWhite = PHOTOMETRIC_MINISWHITE;
constexpr std::uint16_t kBlack = PHOTOMETRIC_MINISBLACK;
constexpr std::uint16_t kPalette = PHOTOMETRIC_PALETTE;

// Min-is-white turns a sample over within its range: 255 - 64 = 191, 65535 - 1000 = 64535. In
// float it is 1 - v without clamping, so 1.5 gives -0.5, and the half 0x3400 is 0.25 and gives
// 0.75. Small depths are read from the high bits down and stretched to 8 bits: two bits by 85, so
// 1, 2, 3 give 85, 170, 255, and four bits by 17, so 0xA gives 170. Bits left at the end of a row
// are padding, as in the low half of 0xA0.
const HandCase kHandCases[] = {
    {"minIsWhite8",
     Layout(kWhite, 8, 3),
     {{0, 255, 64}},
     {},
     SampleType::k8,
     1,
     {255, 0, 191},
     {1.0f, 0.0f, 191 * k8}},
    {"minIsWhite16",
     Layout(kWhite, 16, 3),
     {BytesOf<std::uint16_t>({0, 65535, 1000})},
     {},
     SampleType::k16,
     1,
     BytesOf<std::uint16_t>({65535, 0, 64535}),
     {1.0f, 0.0f, 64535 * k16}},
    {"minIsWhite32",
     Layout(kWhite, 32, 2),
     {BytesOf<std::uint32_t>({0, 4294967295u})},
     {},
     SampleType::kFloat,
     1,
     {},
     {1.0f, 0.0f}},
    {"minIsWhiteFloat",
     Layout(kWhite, 32, 2, 1, SAMPLEFORMAT_IEEEFP),
     {BytesOf<float>({0.25f, 1.5f})},
     {},
     SampleType::kFloat,
     1,
     {},
     {0.75f, -0.5f}},
    {"minIsWhiteHalf",
     Layout(kWhite, 16, 1, 1, SAMPLEFORMAT_IEEEFP),
     {BytesOf<std::uint16_t>({0x3400})},
     {},
     SampleType::kFloat,
     1,
     {},
     {0.75f}},
    // Alpha is no grey: it keeps its sense.
    {"minIsWhiteAlphaKept",
     With(Layout(kWhite, 8, 2, 2), [](Fixture& f) { f.extras = {EXTRASAMPLE_UNASSALPHA}; }),
     {{0, 255, 255, 0}},
     {},
     SampleType::k8,
     2,
     {255, 255, 0, 0},
     {1.0f, 1.0f, 0.0f, 0.0f}},
    {"minIsWhiteOneBit",
     Layout(kWhite, 1, 10),
     {{0b01000000, 0b11000000}},
     {},
     SampleType::k8,
     1,
     {255, 0, 255, 255, 255, 255, 255, 255, 0, 0},
     {1, 0, 1, 1, 1, 1, 1, 1, 0, 0}},
    {"greyTwoBits",
     Layout(kBlack, 2, 4),
     {{0b00011011}},
     {},
     SampleType::k8,
     1,
     {0, 85, 170, 255},
     {0.0f, 85 * k8, 170 * k8, 1.0f}},
    {"greyFourBitsTwoRows",
     Layout(kBlack, 4, 3),
     {{0x0F, 0xA0}, {0x50, 0x30}},
     {},
     SampleType::k8,
     1,
     {0, 255, 170, 85, 0, 51},
     {0.0f, 1.0f, 170 * k8, 85 * k8, 0.0f, 51 * k8}},
    {"grey32",
     Layout(kBlack, 32, 3),
     {BytesOf<std::uint32_t>({0, 4294967295u, 2147483648u})},
     {},
     SampleType::kFloat,
     1,
     {},
     {0.0f, 1.0f, 0.5f}},
    {"rgb32",
     Layout(PHOTOMETRIC_RGB, 32, 1, 3),
     {BytesOf<std::uint32_t>({0, 4294967295u, 1u << 31})},
     {},
     SampleType::kFloat,
     3,
     {},
     {0.0f, 1.0f, 0.5f}},
    // The colour map's 16 bits are the layer's 16 bits.
    {"palette8",
     Layout(kPalette, 8, 3),
     {{2, 0, 1}},
     Palette(8, {{0, 0, 0}, {65535, 1, 32768}, {1000, 2000, 3000}}),
     SampleType::k16,
     3,
     BytesOf<std::uint16_t>({1000, 2000, 3000, 0, 0, 0, 65535, 1, 32768}),
     {1000 * k16, 2000 * k16, 3000 * k16, 0, 0, 0, 1.0f, 1 * k16, 32768 * k16}},
    {"palette4",
     Layout(kPalette, 4, 3),
     {{0x12, 0xF0}},
     Palette(4, {{0, 0, 0}, {256, 512, 768}, {65535, 65535, 65535}}),
     SampleType::k16,
     3,
     BytesOf<std::uint16_t>({256, 512, 768, 65535, 65535, 65535, 0, 0, 0}),
     {}},
    {"palette1",
     Layout(kPalette, 1, 3),
     {{0b10100000}},
     Palette(1, {{300, 400, 500}, {65535, 0, 65535}}),
     SampleType::k16,
     3,
     BytesOf<std::uint16_t>({65535, 0, 65535, 300, 400, 500, 65535, 0, 65535}),
     {}},
    {"palette16",
     Layout(kPalette, 16, 2),
     {BytesOf<std::uint16_t>({1, 0})},
     Palette(16, {{0, 0, 0}, {7, 8, 65535}}),
     SampleType::k16,
     3,
     BytesOf<std::uint16_t>({7, 8, 65535, 0, 0, 0}),
     {}},
    // Old writers' maps of 8-bit colours are widened to 16 bits.
    {"paletteOfEightBitColours",
     Layout(kPalette, 8, 2),
     {{0, 1}},
     Palette(8, {{255, 0, 128}, {1, 2, 3}}),
     SampleType::k16,
     3,
     BytesOf<std::uint16_t>({65535, 0, 32896, 257, 514, 771}),
     {}},
};

class TiffHandChecked : public TiffFiles, public testing::WithParamInterface<HandCase> {};

// In palette4 the bytes 0x12 and 0xF0 hold the indices 1, 2 and 15, and 15 was given no colour, so
// it is black. Eight-bit maps are widened by 257, so 128 becomes 32896 and 1, 2, 3 become 257,
// 514, 771. The other palettes each contain a value above 255, and their small entries, such as 7
// and 8 in palette16, come back unscaled.
TEST_P(TiffHandChecked, GivesTheSamplesWorkedOut) {
  const HandCase& c = GetParam();
  const std::string path =
      WriteRows(directory_.File(std::string(c.name) + ".tif"), c.fixture, c.rows, c.map);
  std::unique_ptr<cli::ImageFileReader> reader = Opened(cli::OpenTiffFile(path));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Header().sampleType, c.presented);
  EXPECT_EQ(reader->Header().channels, c.channels);
  if (!c.own.empty()) {
    EXPECT_EQ(ReadAll(*reader, c.presented), c.own);
  }
  // The float pass gets a reader of its own, so it begins at the first row and owes nothing to the
  // pass before it.
  reader = Opened(cli::OpenTiffFile(path));
  ASSERT_TRUE(reader);
  const Bytes floats = ReadAll(*reader, SampleType::kFloat);
  std::vector<float> got(floats.size() / sizeof(float));
  std::memcpy(got.data(), floats.data(), floats.size());
  if (!c.floats.empty()) {
    // The comparison is exact. The table therefore writes its shares as a product with k8 or k16,
    // since dividing by 255 or 65535 directly can differ in the last bit.
    EXPECT_EQ(got, c.floats);
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, TiffHandChecked, testing::ValuesIn(kHandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Min-is-white grey in tiles and planes turns over the grey plane alone.
TEST_F(TiffFiles, MinIsWhiteInTiledPlanesTurnsOverOnlyGrey) {
  // The two files come from the same fixture and the same generator state, so their stored bytes
  // agree and only the photometric tag tells them apart.
  const Fixture f = With(WithAlpha(Grey(), {kUnassociated}), [](Fixture& g) {
    g.photometric = PHOTOMETRIC_MINISWHITE;
    g.tile = 16;
    g.planar = PLANARCONFIG_SEPARATE;
  });
  const std::string white = Make("white", f);
  const std::string black =
      Make("black", With(f, [](Fixture& g) { g.photometric = PHOTOMETRIC_MINISBLACK; }));
  std::unique_ptr<cli::ImageFileReader> a = Opened(cli::OpenTiffFile(white));
  std::unique_ptr<cli::ImageFileReader> b = Opened(cli::OpenTiffFile(black));
  ASSERT_TRUE(a && b);
  Bytes turned = ReadAll(*a, SampleType::k8);
  const Bytes straight = ReadAll(*b, SampleType::k8);
  // Samples come back interleaved as grey, alpha, so a step of 2 touches only the grey. A stored
  // 64 reads as 191 from the min-is-white file and is turned back to 64 here, while alpha must
  // match as it is.
  for (std::size_t i = 0; i < turned.size(); i += 2) turned[i] = 255 - turned[i];
  EXPECT_EQ(turned, straight);
}

// libtiff's allocations are held to what its file can hold: a small file of
// one large strip, with a predictor to undo, reads all the same.
TEST_F(TiffFiles, ReadsAStripFarLargerThanItsFile) {
  const std::string path = directory_.File("flat.tif");
  Fixture f = Grey(32, SAMPLEFORMAT_IEEEFP);
  // 2200 x 2200 floats are 19360000 bytes in a single strip. The file is written here and not
  // through WriteFixture, whose noise would not compress.
  f.width = f.height = 2200;
  f.compression = COMPRESSION_ADOBE_DEFLATE;
  f.predictor = PREDICTOR_FLOATINGPOINT;
  TIFF* tif = TIFFOpen(path.c_str(), "w");
  ASSERT_TRUE(tif);
  SetTags(tif, f);
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, f.height);
  std::vector<float> samples(std::size_t{f.width} * f.height, 0.5f);
  TIFFWriteEncodedStrip(tif, 0, samples.data(),
                        static_cast<tmsize_t>(samples.size() * sizeof(float)));
  TIFFClose(tif);
  // The case means something only if the file is far smaller than its strip, so a file of 1 MiB or
  // more stops the test.
  ASSERT_LT(std::filesystem::file_size(path), std::uintmax_t{1} << 20);
  std::unique_ptr<cli::ImageFileReader> reader = Opened(cli::OpenTiffFile(path));
  ASSERT_TRUE(reader);
  ASSERT_TRUE(
      reader->ReadRows(0, static_cast<int>(f.height), 1, SampleType::kFloat, samples.data()))
      << reader->Error();
  EXPECT_EQ(samples.back(), 0.5f);
}

// Strips and tiles must lie in the file past its header: a chunk at offset
// 0 would otherwise give the header's own bytes as pixels.
struct PlacementCase {
  const char* name;
  bool tiled;
  std::uint16_t compression;
  std::uint32_t offset;  // 0xffffffff: the chunk's own
  std::uint32_t bytes;   // 0xffffffff: the chunk's own; else in the file past its offset
};

constexpr std::uint32_t kOwn = 0xffffffff;

// An offset of 100000 lies well past these files, whose only chunk decodes to 64 bytes as a strip
// or 256 as a tile.
const PlacementCase kPlacementCases[] = {
    {"stripAtZeroOfNoBytes", false, COMPRESSION_NONE, 0, 0},
    {"stripAtZero", false, COMPRESSION_NONE, 0, kOwn},
    {"stripWithinTheHeader", false, COMPRESSION_NONE, 4, kOwn},
    {"stripPastTheEnd", false, COMPRESSION_NONE, 100000, kOwn},
    // libtiff trims the count of an uncompressed strip to what the image
    // needs, but cannot know a compressed strip's.
    {"deflatedStripRunningPastTheEnd", false, COMPRESSION_ADOBE_DEFLATE, kOwn, 100000},
    {"tileAtZero", true, COMPRESSION_NONE, 0, kOwn},
    {"tilePastTheEnd", true, COMPRESSION_LZW, 100000, kOwn},
};

class TiffPlacement : public TiffFiles, public testing::WithParamInterface<PlacementCase> {};

TEST_P(TiffPlacement, IsAnError) {
  const PlacementCase& c = GetParam();
  const Fixture f = With(Grey(), [&](Fixture& g) {
    // An 8 x 8 image fits in one strip of 8 rows or one tile of 16. The offset and byte count tags
    // then have a single value held in the directory entry itself, as PatchTag needs.
    g.width = 8;
    g.height = 8;
    g.rowsPerStrip = 8;
    g.compression = c.compression;
    if (c.tiled) g.tile = 16;
  });
  Bytes bytes = ReadFile(Make(c.name, f));
  if (c.offset != kOwn)
    PatchTag(bytes, c.tiled ? TIFFTAG_TILEOFFSETS : TIFFTAG_STRIPOFFSETS, c.offset);
  if (c.bytes != kOwn) {
    PatchTag(bytes, c.tiled ? TIFFTAG_TILEBYTECOUNTS : TIFFTAG_STRIPBYTECOUNTS, c.bytes);
  }
  const std::string path = directory_.File(std::string(c.name) + " patched.tif");
  WriteFile(path, bytes);
  ExpectFailure(path);
  const cli::ReaderResult reader = cli::OpenTiffFile(path);
  // A file refused at the open leaves no reader to ask, and ExpectFailure has already checked that
  // it gave an error.
  if (!reader || !*reader) return;
  std::vector<unsigned char> samples(64);
  EXPECT_FALSE(reader->ReadRows(0, 8, 1, SampleType::k8, samples.data()));
  // Any failure would satisfy ExpectFailure. The wording is checked so that the file is turned
  // down for where its chunk lies, and not because a decoder happened to choke on the bytes found
  // there.
  EXPECT_NE(reader->Error().find("outside the file"), std::string::npos) << reader->Error();
}

INSTANTIATE_TEST_SUITE_P(Chunks, TiffPlacement, testing::ValuesIn(kPlacementCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Writes: our writer and the other library's, for the same samples and
// settings, make the same file.
struct WriteCase {
  const char* name;
  SampleType type;
  int width, height;
  float pixelAspect = 1.0f;
  // When unset, the choice of level is left to each writer, so those cases also compare the two
  // defaults.
  std::optional<int> compression = std::nullopt;
  // The number of rows handed to the writer at a time. It must not affect the file, which
  // bandsAcrossStrips checks with bands of 16.
  int bandRows = 64;
};

// The heights 33 and 65 are each one more than a multiple of 32, which is what leaves a last strip
// of a single row. Changing them would quietly lose the case they are named for.
const WriteCase kWriteCases[] = {
    {.name = "eightBits", .type = SampleType::k8, .width = 37, .height = 70},
    {.name = "sixteenBits", .type = SampleType::k16, .width = 37, .height = 70},
    {.name = "float", .type = SampleType::kFloat, .width = 37, .height = 70},
    {.name = "oneRow", .type = SampleType::k8, .width = 5, .height = 1},
    // A last strip of one row goes through libdeflate, at levels of its own.
    {.name = "lastStripOfOneRow", .type = SampleType::kFloat, .width = 300, .height = 33},
    {.name = "lastStripOfOneRowLevel3",
     .type = SampleType::k8,
     .width = 200,
     .height = 65,
     .compression = 3},
    {.name = "lastStripOfOneRowLevel7",
     .type = SampleType::k16,
     .width = 200,
     .height = 65,
     .compression = 7},
    {.name = "bandsAcrossStrips",
     .type = SampleType::k16,
     .width = 19,
     .height = 100,
     .bandRows = 16},
    {.name = "manyStrips", .type = SampleType::kFloat, .width = 64, .height = 400},
    {.name = "twiceAsWide", .type = SampleType::k8, .width = 16, .height = 40, .pixelAspect = 2.0f},
    {.name = "narrow", .type = SampleType::kFloat, .width = 16, .height = 40, .pixelAspect = 0.9f},
    {.name = "anamorphic",
     .type = SampleType::k16,
     .width = 16,
     .height = 40,
     .pixelAspect = 1.0925926f},
    {.name = "fastest", .type = SampleType::k8, .width = 48, .height = 48, .compression = 1},
    {.name = "smallest", .type = SampleType::k16, .width = 48, .height = 48, .compression = 9},
    {.name = "floatFastest",
     .type = SampleType::kFloat,
     .width = 48,
     .height = 48,
     .compression = 1},
};

Bytes Samples(const WriteCase& c) {
  // Four channels for each pixel, which is what the writers are given whatever the sample type.
  const std::size_t count = static_cast<std::size_t>(c.width) * c.height * 4;
  Bytes samples(count * cli::SampleBytes(c.type));
  std::uint32_t state = 99;
  for (std::size_t i = 0; i < count; ++i) {
    state = state * 1103515245u + 12345u;
    // Smooth runs beside noise, so that the predictor matters.
    const std::uint32_t v = i % 3 == 0 ? state >> 8 : static_cast<std::uint32_t>(i * 97);
    if (c.type == SampleType::k8) {
      samples[i] = static_cast<unsigned char>(v);
    } else if (c.type == SampleType::k16) {
      const auto s = static_cast<std::uint16_t>(v);
      std::memcpy(&samples[2 * i], &s, 2);
    } else {
      // Values run from -0.5 to 2.499, so floats below 0 and above 1 are covered and have to
      // survive unclamped.
      const float f = static_cast<float>(v % 3000) / 1000.0f - 0.5f;
      std::memcpy(&samples[4 * i], &f, 4);
    }
  }
  return samples;
}

class TiffWriting : public TiffFiles, public testing::WithParamInterface<WriteCase> {};

TEST_P(TiffWriting, WritesTheOtherLibrarysFile) {
  const WriteCase& c = GetParam();
  std::unique_ptr<cli::ImageFileWriter> ours = cli::MakeTiffWriter();
  cli::WriterResult library = cli::OpenImageIOWriterFor("x.tif");
  ASSERT_TRUE(library) << library.Error();
  std::unique_ptr<cli::ImageFileWriter> theirs = std::move(*library);
  // The layouts are compared before anything is encoded, since both writers are about to be fed
  // the same buffer and it must mean the same to each.
  EXPECT_EQ(ours->Layout(c.type).channels, theirs->Layout(c.type).channels);
  EXPECT_EQ(ours->Layout(c.type).sampleType, theirs->Layout(c.type).sampleType);
  EXPECT_EQ(ours->Layout(c.type).premultiplied, theirs->Layout(c.type).premultiplied);
  EXPECT_EQ(ours->Layout(c.type).displayWindow, theirs->Layout(c.type).displayWindow);
  OutputHeader header;
  header.width = c.width;
  header.height = c.height;
  header.sampleType = c.type;
  header.pixelAspect = c.pixelAspect;
  // A fixed stamp keeps the clock out of the files, without which they could not be compared byte
  // for byte.
  header.dateTime = "2024:02:29 23:59:58";
  header.compression = c.compression;
  const Bytes samples = Samples(c);
  const Bytes ourFile = Encode(*ours, header, samples, c.bandRows);
  const Bytes theirFile = Encode(*theirs, header, samples, c.bandRows);
  EXPECT_EQ(ourFile, theirFile);
  // And what the other library reads of ours, header, samples and stamp.
  const std::string ourPath = directory_.File("ours.tif"),
                    theirPath = directory_.File("theirs.tif");
  WriteFile(ourPath, ourFile);
  WriteFile(theirPath, theirFile);
  std::unique_ptr<cli::ImageFileReader> a = Opened(cli::OpenWithOpenImageIO(ourPath));
  ASSERT_TRUE(a);
  std::unique_ptr<cli::ImageFileReader> b = Opened(cli::OpenWithOpenImageIO(theirPath));
  ASSERT_TRUE(b);
  ExpectSameHeader(a->Header(), b->Header());
  // Equal files could still be equally wrong, so the samples are also compared with those that
  // went in.
  EXPECT_EQ(ReadAll(*a, c.type), samples);
  EXPECT_EQ(ReadAll(*b, c.type), samples);
  // The stamp is read from the library's own header, as a named attribute, rather than through our
  // reader interface.
  std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(ourPath);
  ASSERT_TRUE(in);
  EXPECT_EQ(cli::HeaderOf(*in).get_string_attribute("DateTime"), header.dateTime);
}

INSTANTIATE_TEST_SUITE_P(Worlds, TiffWriting, testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Our writer's files through our reader: what was written comes back.
TEST_F(TiffFiles, ReadsBackWhatItWrites) {
  for (const SampleType type : {SampleType::k8, SampleType::k16, SampleType::kFloat}) {
    // Only the type and size matter to Samples, and the aspect is copied into the header below.
    // The name and the band height are not used here.
    const WriteCase c{.name = "", .type = type, .width = 33, .height = 45, .pixelAspect = 2.0f};
    std::unique_ptr<cli::ImageFileWriter> writer = cli::MakeTiffWriter();
    OutputHeader header;
    header.width = c.width;
    header.height = c.height;
    header.sampleType = type;
    header.pixelAspect = c.pixelAspect;
    const Bytes samples = Samples(c);
    const std::string path = directory_.File("back.tif");
    WriteFile(path, Encode(*writer, header, samples));
    std::unique_ptr<cli::ImageFileReader> reader = Opened(cli::OpenTiffFile(path));
    ASSERT_TRUE(reader);
    // Channels count from 0, so 3 is the last of the four. Together with the next check, this
    // shows that alpha is written as unassociated.
    EXPECT_EQ(reader->Header().alphaChannel, 3);
    EXPECT_FALSE(reader->Header().premultiplied);
    // An aspect of 2 is exact in float, so the value must come back unchanged after its trip
    // through the file's tags.
    EXPECT_EQ(reader->Header().pixelAspect, std::optional<float>(2.0f));
    EXPECT_EQ(ReadAll(*reader, type), samples);
  }
}

TEST(TiffWriter, RefusesRowsOutOfOrder) {
  std::unique_ptr<cli::ImageFileWriter> writer = cli::MakeTiffWriter();
  cli::MemorySink sink;
  OutputHeader header;
  header.width = 4;
  header.height = 8;
  ASSERT_TRUE(writer->Open("memory", &sink, header)) << writer->Error();
  const Bytes band(4 * 4 * 4);
  // The rows are a half-open range, so this offers rows 4 to 7 while rows 0 to 3 are still owed.
  // The writer must refuse it and say why.
  EXPECT_FALSE(writer->WriteRows(4, 8, band.data()));
  EXPECT_NE(writer->Error(), "");
}

}  // namespace
