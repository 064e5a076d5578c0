// EXR files read and written through OpenEXR directly must come out as
// through OpenImageIO: the same header, samples and recorded metadata.
#include "formats/exr_file.h"

#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenImageIO/deepdata.h>
#include <OpenImageIO/imagebufalgo.h>
#include <OpenImageIO/imageio.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "formats/exr_threads.h"
#include "formats/openimageio_header.h"
#include "image_file_paths.h"

namespace {

using cli::OutputHeader;
using image_file_paths::ExpectSameHeader;
using image_file_paths::ExpectSameReading;
using image_file_paths::ReadAll;
using OIIO::TypeDesc;

using image_file_paths::TemporaryDirectory;

// Made on first use and shared by all tests of the process. A file written under a name already
// used replaces the earlier one, so cases that must exist side by side need names of their own.
const TemporaryDirectory& Directory() {
  static const TemporaryDirectory directory;
  return directory;
}

// Samples of every kind a float file holds: fractions, negatives, values
// past 1, zeros of both signs, infinities, NaN and numbers too small to be
// normal; each sample differs from its neighbours.
std::vector<float> Samples(std::size_t count) {
  // 65504 is the largest finite half. 1e-7 is subnormal as a half but normal as a float, and 3e-39
  // is subnormal as a float and becomes zero as a half.
  const float special[] = {0.0f,
                           -0.0f,
                           1.0f,
                           -2.5f,
                           65504.0f,
                           1e-7f,
                           std::numeric_limits<float>::infinity(),
                           -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN(),
                           3e-39f};
  std::vector<float> samples(count);
  for (std::size_t i = 0; i < count; ++i) {
    // Indices 5, 22, 39 and so on take the special values in turn, so 159 samples are needed to
    // hold all ten. The others run from -0.25 to about 1.74 and repeat after 1031; index 1 gives
    // 702 / 517 - 0.25, about 1.11.
    samples[i] = i % 17 == 5 ? special[(i / 17) % 10]
                             : static_cast<float>((i * 7919) % 1031) / 517.0f - 0.25f;
  }
  return samples;
}

// A file made by OpenImageIO's EXR writer.
struct Fixture {
  std::string name;
  std::vector<std::string> channels = {"R", "G", "B", "A"};
  std::vector<TypeDesc> formats = {TypeDesc::HALF};  // one for all channels, or one each
  int width = 12, height = 9;
  // Left unset, the data window is width by height at the origin, and the display window equals
  // the data window. A data window given here replaces width and height.
  std::optional<std::array<int, 4>> data = std::nullopt,
                                    display = std::nullopt;  // x, y, width, height
  // Zero means rows, not tiles.
  int tileWidth = 0, tileHeight = 0;
  bool mipmapped = false;
  // Run last on the finished header, so it can override what the other fields set.
  std::function<void(OIIO::ImageSpec&)> attributes = nullptr;
};

// Lets GoogleTest name the fixture in its messages instead of dumping its bytes. It is found by
// the argument's type, so it has to stay in the same namespace as Fixture.
void PrintTo(const Fixture& f, std::ostream* out) { *out << f.name; }

// Turns a fixture into OpenImageIO's header. For data_inside_display the result has its origin at
// 2, 3 and a size of 8x5, in a full window of 16x12 at 0, 0.
OIIO::ImageSpec SpecOf(const Fixture& f) {
  OIIO::ImageSpec header(f.width, f.height, static_cast<int>(f.channels.size()), f.formats[0]);
  header.channelnames = f.channels;
  // The constructor picks an alpha channel from the number of channels, which says nothing about
  // the names just put in, so that choice is cleared.
  header.alpha_channel = -1;
  if (f.formats.size() > 1) header.channelformats = f.formats;
  if (f.data) {
    header.x = (*f.data)[0];
    header.y = (*f.data)[1];
    header.width = (*f.data)[2];
    header.height = (*f.data)[3];
  }
  // The constructor set the full window from the fixture's width and height. It is copied again
  // here, after the data window was applied, so that it matches unless a display window follows.
  header.full_x = header.x;
  header.full_y = header.y;
  header.full_width = header.width;
  header.full_height = header.height;
  if (f.display) {
    header.full_x = (*f.display)[0];
    header.full_y = (*f.display)[1];
    header.full_width = (*f.display)[2];
    header.full_height = (*f.display)[3];
  }
  header.tile_width = f.tileWidth;
  header.tile_height = f.tileHeight;
  if (f.attributes) f.attributes(header);
  return header;
}

std::string Write(const Fixture& f) {
  const std::string path = Directory().File(f.name + ".exr");
  const OIIO::ImageSpec header = SpecOf(f);
  OIIO::ImageBuf image(header);
  const std::vector<float> samples =
      Samples(static_cast<std::size_t>(header.width) * header.height * header.nchannels);
  // Handed over as floats and converted to the channel types by the library, so halves are already
  // rounded in the file and both readers are judged on what is stored.
  image.set_pixels(image.roi(), TypeDesc::FLOAT, samples.data());
  // Integer channels take any 32-bit value, most of which no float holds.
  if (f.formats == std::vector<TypeDesc>{TypeDesc::UINT32}) {
    std::vector<std::uint32_t> values(samples.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
      // The product is cut to 32 bits, then shifted right by 0 to 8 places so that large and
      // smaller values mix: index 1 gives 2654435761 >> 1, which is 1327217880.
      values[i] = static_cast<std::uint32_t>(i * 2654435761u) >> (i % 9);
    }
    image.set_pixels(image.roi(), TypeDesc::UINT32, values.data());
  }
  if (f.mipmapped) {
    // Mipmap levels come from make_texture, which takes the tile size from its own configuration
    // and writes the file itself.
    OIIO::ImageSpec config;
    config.tile_width = f.tileWidth;
    config.tile_height = f.tileHeight;
    EXPECT_TRUE(
        OIIO::ImageBufAlgo::make_texture(OIIO::ImageBufAlgo::MakeTxTexture, image, path, config))
        << OIIO::geterror();
  } else {
    if (f.tileWidth > 0) image.set_write_tiles(f.tileWidth, f.tileHeight);
    // EXPECT and not ASSERT, since ASSERT cannot be used in a function that returns a value. After
    // a failed write the path is still returned, and opening it then fails in the caller.
    EXPECT_TRUE(image.write(path)) << image.geterror();
  }
  return path;
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<unsigned char> Bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary that is closed at the end of the statement, so the file is complete on
// disk before its path is returned.
std::string Put(const std::string& name, const std::vector<unsigned char>& bytes) {
  const std::string path = Directory().File(name);
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

const std::vector<Fixture>& ReadFixtures() {
  // The type of the value picks the attribute's type: 2.25f is stored as a float, 6 as an int and
  // a literal as a string. Both arguments are copied into the closure, which outlives this call
  // inside the static list.
  const auto Attribute = [](const char* name, auto value) {
    return [=](OIIO::ImageSpec& header) { header.attribute(name, value); };
  };
  static const std::vector<Fixture> fixtures = {
      {.name = "rgba_half"},
      {.name = "rgba_float", .formats = {TypeDesc::FLOAT}},
      {.name = "rgb", .channels = {"R", "G", "B"}},
      {.name = "y", .channels = {"Y"}},
      {.name = "ya", .channels = {"Y", "A"}},
      {.name = "written_abgr", .channels = {"A", "B", "G", "R"}},
      {.name = "lower_case_alpha", .channels = {"r", "g", "b", "alpha"}},
      {.name = "depth_and_others", .channels = {"Z", "R", "zeta", "G", "B", "A", "AR", "mask"}},
      {.name = "layers",
       .channels = {"diffuse.R", "diffuse.A", "R", "G", "B", "A", "specular.B", "specular.R"}},
      {.name = "alpha_in_a_layer", .channels = {"beauty.B", "beauty.G", "beauty.R", "beauty.A"}},
      {.name = "no_roles", .channels = {"foo", "bar", "Bar"}},
      {.name = "one_pixel", .width = 1, .height = 1},
      {.name = "data_inside_display", .data = {{2, 3, 8, 5}}, .display = {{0, 0, 16, 12}}},
      {.name = "data_beyond_display", .data = {{-4, -2, 20, 15}}, .display = {{0, 0, 12, 10}}},
      {.name = "offset_windows", .data = {{104, 61, 9, 7}}, .display = {{100, 50, 30, 20}}},
      {.name = "negative_origins", .data = {{-30, -20, 11, 8}}, .display = {{-32, -24, 40, 30}}},
      {.name = "tiled", .width = 40, .height = 37, .tileWidth = 16, .tileHeight = 16},
      {.name = "tiled_odd_tiles", .width = 23, .height = 30, .tileWidth = 5, .tileHeight = 7},
      {.name = "tiled_taller_than_the_image",
       .width = 10,
       .height = 6,
       .tileWidth = 8,
       .tileHeight = 64},
      {.name = "tiled_offset_window",
       .data = {{-7, 5, 19, 17}},
       .display = {{0, 0, 10, 10}},
       .tileWidth = 4,
       .tileHeight = 4},
      {.name = "tiled_mipmap",
       .width = 33,
       .height = 20,
       .tileWidth = 8,
       .tileHeight = 8,
       .mipmapped = true},
      {.name = "uint", .channels = {"R", "G"}, .formats = {TypeDesc::UINT32}},
      {.name = "uint_tiled",
       .channels = {"id"},
       .formats = {TypeDesc::UINT32},
       .tileWidth = 4,
       .tileHeight = 4},
      {.name = "mixed_types",
       .channels = {"R", "G", "B", "A"},
       .formats = {TypeDesc::HALF, TypeDesc::FLOAT, TypeDesc::UINT32, TypeDesc::HALF}},
      {.name = "pixel_aspect", .attributes = Attribute("PixelAspectRatio", 2.25f)},
      {.name = "oriented", .attributes = Attribute("Orientation", 6)},
      {.name = "named", .attributes = Attribute("name", "beauty")},
      {.name = "decreasing_y", .attributes = Attribute("openexr:lineOrder", "decreasingY")},
      {.name = "uncompressed", .attributes = Attribute("compression", "none")},
      {.name = "piz", .attributes = Attribute("compression", "piz")},
      {.name = "pxr24_float",
       .formats = {TypeDesc::FLOAT},
       .attributes = Attribute("compression", "pxr24")},
      {.name = "b44", .attributes = Attribute("compression", "b44")},
      {.name = "dwaa", .width = 40, .height = 40, .attributes = Attribute("compression", "dwaa")},
      {.name = "single_row_blocks",
       .width = 3,
       .height = 64,
       .attributes = Attribute("compression", "zips")},
  };
  return fixtures;
}

// The name has to be in the list, since the search result is used without a check. The reference
// stays good for the whole run because the list is static.
const Fixture& FixtureNamed(const std::string& name) {
  return *std::find_if(ReadFixtures().begin(), ReadFixtures().end(),
                       [&](const Fixture& f) { return f.name == name; });
}

// Each fixture runs through both tests below, and each test writes the file anew.
class ExrReading : public testing::TestWithParam<Fixture> {};

TEST_P(ExrReading, ReadsAsOpenImageIO) { ExpectSameReading(Write(GetParam()), &cli::OpenExrFile); }

// Read at once into pixels of another layout (the channels in reverse, the
// second left out, a gap after each pixel and each row), every sample is
// the one read in bands, and the gaps stay as they were.
TEST_P(ExrReading, ReadsWholeAsInBands) {
  const std::string path = Write(GetParam());
  const auto banded = cli::OpenExrFile(path);
  // The result has three outcomes: an error, a null reader for a file this reader leaves to
  // others, and a reader. Dereferencing twice is right for the last alone, hence both checks.
  ASSERT_TRUE(banded && *banded) << banded.Error();
  const cli::ImageHeader h = banded->Header();
  const std::vector<unsigned char> bands = ReadAll(**banded, cli::SampleType::kFloat);
  // A second reader, as the first has already gone through its rows.
  const auto whole = cli::OpenExrFile(path);
  ASSERT_TRUE(whole && *whole && whole->ReadsWhole()) << whole.Error();
  cli::SampleLayout layout;
  // With four channels the offsets are 12, -1, 4 and 0, where a negative offset leaves the channel
  // out. A pixel then takes 20 bytes, of which 8 to 11 and 16 to 19 are gaps; a row of 12 pixels
  // takes 252.
  for (int c = 0; c < h.channels; ++c) {
    layout.offsets.push_back(c == 1 ? -1 : (h.channels - 1 - c) * std::ptrdiff_t{sizeof(float)});
  }
  layout.pixelBytes = sizeof(float) * (h.channels + 1);
  layout.rowBytes = layout.pixelBytes * h.width + 12;
  constexpr unsigned char kUntouched = 0xA5;
  std::vector<unsigned char> pixels(layout.rowBytes * h.height, kUntouched);
  ASSERT_TRUE(whole->ReadWhole(layout, pixels.data())) << whole->Error();
  EXPECT_TRUE(whole->Finish()) << whole->Error();
  // Built from the banded samples, with the fill value left wherever no sample belongs. One
  // comparison then catches misplaced samples as well as stray writes into gaps or the left-out
  // channel.
  std::vector<unsigned char> expected(pixels.size(), kUntouched);
  for (std::size_t y = 0; y < static_cast<std::size_t>(h.height); ++y) {
    for (std::size_t x = 0; x < static_cast<std::size_t>(h.width); ++x) {
      for (std::size_t c = 0; c < layout.offsets.size(); ++c) {
        if (layout.offsets[c] < 0) continue;
        // The bands are packed without gaps: row, pixel, then channel. The target follows the
        // layout above.
        std::memcpy(&expected[y * layout.rowBytes + x * layout.pixelBytes + layout.offsets[c]],
                    &bands[((y * h.width + x) * h.channels + c) * sizeof(float)], sizeof(float));
      }
    }
  }
  // Bytes are compared, not floats: NaN equals nothing, not even itself, and -0 would pass for 0.
  EXPECT_EQ(pixels, expected);
}

INSTANTIATE_TEST_SUITE_P(Layouts, ExrReading, testing::ValuesIn(ReadFixtures()),
                         [](const auto& info) { return info.param.name; });

// The presented order is OpenImageIO's, checked here by name so that a
// change on either side shows as a difference of order, not of samples.
TEST(ExrReader, PresentsChannelsInOpenImageIOsOrder) {
  const Fixture& layers = FixtureNamed("layers");
  const auto reader = cli::OpenExrFile(Write(layers));
  ASSERT_TRUE(reader && *reader) << reader.Error();
  // The index of the plain A in the presented order below, not that of diffuse.A, which comes
  // later.
  EXPECT_EQ(reader->Header().alphaChannel, 3);
  // The file Write has just made, found again by its fixture's name.
  auto in = OIIO::ImageInput::open(Directory().File("layers.exr"));
  ASSERT_TRUE(in);
  EXPECT_EQ(cli::HeaderOf(*in).channelnames,
            (std::vector<std::string>{"R", "G", "B", "A", "diffuse.R", "diffuse.A", "specular.R",
                                      "specular.B"}));
}

// The command asks only for the channels up to the last it uses.
std::vector<float> FirstChannels(cli::ImageFileReader& reader, int channels) {
  const cli::ImageHeader& h = reader.Header();
  // Tiled files are read in whole rows of tiles, others in fives. For tiled_odd_tiles, 30 rows
  // high with tiles of 7, the bands begin at 0, 7, 14, 21 and 28, and the last holds two rows.
  const int band = h.tileHeight > 0 ? h.tileHeight : 5;
  std::vector<float> samples(static_cast<std::size_t>(h.width) * h.height * channels);
  for (int begin = 0; begin < h.height; begin += band) {
    EXPECT_TRUE(
        reader.ReadRows(begin, std::min(h.height, begin + band), channels, cli::SampleType::kFloat,
                        samples.data() + static_cast<std::size_t>(h.width) * begin * channels))
        << reader.Error();
  }
  return samples;
}

TEST(ExrReader, ReadsTheFirstChannelsAlone) {
  // Eight channels in layers, tiles whose size does not divide the image, and a file whose first
  // three channels are half, float and unsigned integer in turn.
  for (const char* name : {"layers", "tiled_odd_tiles", "mixed_types"}) {
    const std::string path = Write(FixtureNamed(name));
    const auto own = cli::OpenExrFile(path);
    ASSERT_TRUE(own && *own) << own.Error();
    const auto library = cli::OpenWithOpenImageIO(path);
    ASSERT_TRUE(library) << library.Error();
    const std::vector<float> a = FirstChannels(**own, 3), b = FirstChannels(**library, 3);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << name;
  }
}

// Files whose layout OpenImageIO reads in its own way: declined without an
// error, so that the command hands them to it.
TEST(ExrReader, LeavesDeepAndMultiPartFilesToOpenImageIO) {
  const std::string parts = Directory().File("two_parts.exr");
  {
    // Both parts keep the fixture's defaults, 12 by 9 pixels with four channels, which is the size
    // of the sample vector below.
    OIIO::ImageSpec first = SpecOf({.name = "first"}), second = SpecOf({.name = "second"});
    auto out = OIIO::ImageOutput::create(parts);
    const OIIO::ImageSpec headers[] = {first, second};
    // Both headers are given at the first open, because an EXR file lists the headers of all its
    // parts before any pixels. The second open moves on to the next part.
    ASSERT_TRUE(out->open(parts, 2, headers)) << out->geterror();
    const std::vector<float> samples = Samples(12 * 9 * 4);
    ASSERT_TRUE(out->write_image(TypeDesc::FLOAT, samples.data()));
    ASSERT_TRUE(out->open(parts, second, OIIO::ImageOutput::AppendSubimage));
    ASSERT_TRUE(out->write_image(TypeDesc::FLOAT, samples.data()));
    ASSERT_TRUE(out->close());
  }
  const std::string deep = Directory().File("deep.exr");
  {
    OIIO::ImageSpec header(4, 3, 2, TypeDesc::FLOAT);
    header.channelnames = {"A", "Z"};
    header.deep = true;
    OIIO::DeepData samples(header);
    // The number of samples of each pixel is set before values go in. Pixels take 0, 1 or 2 in
    // turn, so empty ones occur too; pixel 5 holds Z values 5 and 5.5.
    for (int p = 0; p < 12; ++p) samples.set_samples(p, p % 3);
    for (int p = 0; p < 12; ++p) {
      for (int s = 0; s < p % 3; ++s) samples.set_deep_value(p, 1, s, 0.5f * s + p);
    }
    auto out = OIIO::ImageOutput::create(deep);
    ASSERT_TRUE(out->open(deep, header)) << out->geterror();
    ASSERT_TRUE(out->write_deep_image(samples)) << out->geterror();
    ASSERT_TRUE(out->close());
  }
  for (const std::string& path : {parts, deep}) {
    const auto own = cli::OpenExrFile(path);
    // A success that carries no reader. OpenImageIO then has to open the same file, which shows
    // that it was declined for its layout and not for damage.
    EXPECT_TRUE(own && !*own) << path << ": " << own.Error();
    const auto library = cli::OpenWithOpenImageIO(path);
    EXPECT_TRUE(library) << path << ": " << library.Error();
  }
}

TEST(ExrReader, LeavesOtherFormatsToOthers) {
  // None of these begins with the whole four-byte mark of an EXR file; short.exr stops after two
  // bytes of it. They are declined without an error, unlike a cut file that still has its mark.
  for (const auto& [name, bytes] : std::vector<std::pair<std::string, std::vector<unsigned char>>>{
           {"empty.exr", {}},
           {"short.exr", {0x76, 0x2f}},
           {"png.exr", {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n', 0, 0, 0, 13}},
           {"text.exr", {'h', 'e', 'l', 'l', 'o', '\n'}}}) {
    const auto own = cli::OpenExrFile(Put(name, bytes));
    EXPECT_TRUE(own && !*own) << name << ": " << own.Error();
  }
}

// Whether every band of the file reads; a reader that fails says why.
bool ReadsWhole(const std::string& path, std::string& error) {
  const cli::ReaderResult reader = cli::OpenExrFile(path);
  if (!reader || !*reader) {
    error = reader.Error();
    return false;
  }
  const cli::ImageHeader& h = reader->Header();
  const int band = h.tileHeight > 0 ? h.tileHeight : 16;
  std::vector<float> samples(static_cast<std::size_t>(h.width) * h.channels * band);
  for (int begin = 0; begin < h.height; begin += band) {
    if (!reader->ReadRows(begin, std::min(h.height, begin + band), h.channels,
                          cli::SampleType::kFloat, samples.data())) {
      error = reader->Error();
      return false;
    }
  }
  return reader->Finish();
}

// The argument is taken by value, so the caller's bytes stay whole. A size beyond the end would
// pad with zeros.
std::vector<unsigned char> Cut(std::vector<unsigned char> bytes, std::size_t size) {
  bytes.resize(size);
  return bytes;
}

// The `size`-byte little-endian word at `at`.
std::uint64_t Word(const std::vector<unsigned char>& bytes, std::size_t at, int size) {
  std::uint64_t word = 0;
  // From the highest byte down, each step moving the earlier ones up: bytes 34 12 read as 0x1234.
  // The caller has to keep the word inside the file.
  for (int i = size - 1; i >= 0; --i) word = word << 8 | bytes[at + i];
  return word;
}

// Where the table of `blocks` blocks lies: after the header, its first
// entry pointing just past it. 0 when there is none.
std::size_t TableAt(const std::vector<unsigned char>& bytes, std::size_t blocks) {
  // Starts past the mark and the version, which take 8 bytes. With 4 blocks the table is 32 bytes
  // long, so a table at 300 is known by an entry of 332. This relies on the first block lying
  // directly behind the table.
  for (std::size_t at = 8; at + 16 <= bytes.size(); ++at) {
    if (Word(bytes, at, 8) == at + 8 * blocks) return at;
  }
  ADD_FAILURE() << "no table of " << blocks << " blocks";
  return 0;
}

// The file with the second entry of its table of blocks set to `offset`.
std::vector<unsigned char> WithBlockOffset(std::vector<unsigned char> bytes, std::size_t blocks,
                                           std::uint64_t offset) {
  const std::size_t table = TableAt(bytes, blocks);
  // Returned unchanged; TableAt has already recorded the failure.
  if (table == 0) return bytes;
  // Low byte first, as the file stores it. The second entry lies 8 bytes into the table.
  for (int i = 0; i < 8; ++i) bytes[table + 8 + i] = static_cast<unsigned char>(offset >> 8 * i);
  return bytes;
}

const Fixture kLines{.name = "whole_lines", .width = 64, .height = 64};  // 4 blocks of 16 rows
// 4 by 4 tiles, so a table of 16 entries.
const Fixture kTiles{
    .name = "whole_tiles", .width = 64, .height = 64, .tileWidth = 16, .tileHeight = 16};

TEST(ExrReader, DamagedFilesFailWithTheLibrarysReason) {
  const std::vector<unsigned char> lines = Bytes(Write(kLines)), tiles = Bytes(Write(kTiles));
  std::vector<unsigned char> version3 = lines;
  // Byte 4 holds the format's version number, which is 2 in files the library writes.
  version3[4] = 3;
  std::vector<unsigned char> unknownFlags = lines;
  // Byte 6 belongs to the flags kept above the version number; 0x40 there is bit 22 of the word,
  // which has no meaning assigned.
  unknownFlags[6] |= 0x40;
  std::vector<unsigned char> spoiledHeader = lines;
  // Begins after the mark and the version, so the file is still taken for an EXR file and the
  // failure has to come from reading the header.
  for (std::size_t i = 8; i < 208; ++i) spoiledHeader[i] ^= 0x5a;
  // The first cut leaves the mark and half the version word. The block table is spoiled in the
  // tiled file alone, since one of rows is rebuilt, as RebuildsABrokenTableAsOpenImageIODoes
  // checks.
  const std::vector<std::pair<std::string, std::vector<unsigned char>>> damaged = {
      {"cut_in_version", Cut(lines, 6)},
      {"cut_in_header", Cut(lines, 40)},
      {"cut_in_pixels", Cut(lines, lines.size() / 2)},
      {"cut_in_tiles", Cut(tiles, tiles.size() / 2)},
      {"version_3", version3},
      {"unknown_flags", unknownFlags},
      {"spoiled_header", spoiledHeader},
      {"tile_past_the_end", WithBlockOffset(tiles, 16, std::uint64_t{1} << 40)},
      {"tile_in_the_header", WithBlockOffset(tiles, 16, 5)},
  };
  for (const auto& [name, bytes] : damaged) {
    std::string error;
    EXPECT_FALSE(ReadsWhole(Put(name + ".exr", bytes), error)) << name;
    // A reason has to come with the refusal; a file that was merely declined would leave the text
    // empty.
    EXPECT_NE(error, "") << name;
  }
}

// What the library would allocate from the header before it reads a pixel
// is checked first: a table of blocks longer than the whole file, and tiles
// far larger than the image, are refused.
TEST(ExrReader, RefusesTablesAndTilesBeyondWhatTheFileHolds) {
  // Without compression each row is a block of its own, so 4096 rows need a table of 4096 entries
  // of 8 bytes, 32768 bytes in all. Cutting the file to 10000 bytes leaves less than the table
  // alone.
  const Fixture tall{.name = "tall",
                     .channels = {"Y"},
                     .width = 1,
                     .height = 4096,
                     .attributes = [](OIIO::ImageSpec& h) { h.attribute("compression", "none"); }};
  const auto cut = cli::OpenExrFile(Put("tall_cut.exr", Cut(Bytes(Write(tall)), 10000)));
  EXPECT_FALSE(cut);
  EXPECT_EQ(cut.Error(),
            "its table of 4096 blocks would take 32768 bytes, more than the whole file's 10000");

  std::vector<unsigned char> tiles = Bytes(Write(kTiles));
  // The attribute as the header stores it: name, type and a size of 9, each name ended by a zero.
  // The length is given because the text holds zeros: 6 + 9 + 4 = 19 bytes.
  const std::string tag("tiles\0tiledesc\0\x09\0\0\0", 19);
  const auto at = std::search(tiles.begin(), tiles.end(), tag.begin(), tag.end());
  ASSERT_NE(at, tiles.end());
  const std::uint32_t huge[2] = {16384, 16384};
  // Overwrites the width and height that follow the tag and leaves the ninth byte, the tile mode,
  // as it was.
  std::memcpy(&*(at + static_cast<std::ptrdiff_t>(tag.size())), huge, sizeof huge);
  const auto tiled = cli::OpenExrFile(Put("huge_tiles.exr", tiles));
  EXPECT_FALSE(tiled);
  // 16384 x 16384 pixels of four halves, 8 bytes each, make 2147483648 bytes, while the whole
  // image takes 64 x 64 x 8 = 32768.
  EXPECT_EQ(tiled.Error(),
            "its tiles of 16384x16384 pixels would take 2147483648 bytes to decode, more than its "
            "image of 64x64 pixels holds");
}

// The library rebuilds a broken table of rows from the blocks themselves.
TEST(ExrReader, RebuildsABrokenTableAsOpenImageIODoes) {
  // One entry of four is broken, first pointing far past the end and then into the header. Both
  // files must still give the samples OpenImageIO gives.
  const std::vector<unsigned char> lines = Bytes(Write(kLines));
  ExpectSameReading(
      Put("block_past_the_end.exr", WithBlockOffset(lines, 4, std::uint64_t{1} << 40)),
      &cli::OpenExrFile);
  ExpectSameReading(Put("block_in_the_header.exr", WithBlockOffset(lines, 4, 5)),
                    &cli::OpenExrFile);
}

// Spoiled compressed pixels may decode to other values or fail, but never
// read or write outside the file's blocks (the sanitizers watch this).
TEST(ExrReader, SpoiledPixelsNeverCrash) {
  for (const char* compression : {"zip", "rle", "piz", "pxr24", "b44", "dwaa"}) {
    Fixture f = kTiles;
    f.name = std::string("spoilable_") + compression;
    f.attributes = [=](OIIO::ImageSpec& header) { header.attribute("compression", compression); };
    // 0 writes rows and 16 writes tiles, so each compression is tried on both kinds of block.
    for (const int tiles : {0, 16}) {
      f.tileWidth = f.tileHeight = tiles;
      const std::vector<unsigned char> whole = Bytes(Write(f));
      // Spoils one stretch of 64 bytes at a time, a fifth of the file apart: a file of 10000 bytes
      // is hit at 500, 2500, 4500, 6500 and 8500. Each round starts from the whole file again.
      for (std::size_t at = 500; at + 64 < whole.size(); at += whole.size() / 5) {
        std::vector<unsigned char> bytes = whole;
        for (std::size_t i = at; i < at + 64; ++i) bytes[i] = static_cast<unsigned char>(i * 37);
        std::string error;
        // The result is dropped on purpose, as success and failure are both allowed.
        ReadsWhole(Put(f.name + "_" + std::to_string(at) + ".exr", bytes), error);
      }
    }
  }
}

// What the command hands a writer: premultiplied float RGBA with windows,
// aspect, time stamp and a compression level.
struct Written {
  std::string name;
  OutputHeader header;
};

void PrintTo(const Written& w, std::ostream* out) { *out << w.name; }

// Data and display window start out the same, with the origin left at the header's default.
OutputHeader Header(int width, int height) {
  OutputHeader header;
  header.width = width;
  header.height = height;
  header.sampleType = cli::SampleType::kFloat;
  header.fullWidth = width;
  header.fullHeight = height;
  header.dateTime = "2024:02:29 13:14:15";
  return header;
}

// Changes a copy, so a case can be written as one expression in a list and the header passed in
// stays as it was.
OutputHeader With(OutputHeader header, const std::function<void(OutputHeader&)>& change) {
  change(header);
  return header;
}

const std::vector<Written>& Writes() {
  static const std::vector<Written> writes = {
      {"plain", Header(8, 6)},
      {"odd_bands", Header(37, 23)},
      {"data_inside_display", With(Header(8, 6),
                                   [](OutputHeader& h) {
                                     // Columns 3 to 10 and rows 2 to 7, inside a display window of
                                     // 20 by 11.
                                     h.x = 3;
                                     h.y = 2;
                                     h.fullWidth = 20;
                                     h.fullHeight = 11;
                                   })},
      {"data_beyond_display", With(Header(16, 12),
                                   [](OutputHeader& h) {
                                     // Sticks out on all four sides: columns -5 to 10 against 0 to
                                     // 9, rows -3 to 8 against 0 to 7.
                                     h.x = -5;
                                     h.y = -3;
                                     h.fullWidth = 10;
                                     h.fullHeight = 8;
                                   })},
      {"offset_display", With(Header(9, 7),
                              [](OutputHeader& h) {
                                // Neither window starts at the origin: columns 101 to 109 lie
                                // within 100 to 111, and rows -44 to -38 within -50 to -21.
                                h.x = 101;
                                h.y = -44;
                                h.fullX = 100;
                                h.fullY = -50;
                                h.fullWidth = 12;
                                h.fullHeight = 30;
                              })},
      {"pixel_aspect", With(Header(8, 6), [](OutputHeader& h) { h.pixelAspect = 0.5f; })},
      {"no_time_stamp", With(Header(8, 6), [](OutputHeader& h) { h.dateTime.clear(); })},
      {"compression_0", With(Header(20, 40), [](OutputHeader& h) { h.compression = 0; })},
      {"compression_1", With(Header(20, 40), [](OutputHeader& h) { h.compression = 1; })},
      {"compression_9", With(Header(20, 40), [](OutputHeader& h) { h.compression = 9; })},
  };
  return writes;
}

std::vector<float> WorldSamples(const OutputHeader& header) {
  return Samples(static_cast<std::size_t>(header.width) * header.height * 4);
}

// Turns samples into bytes so that comparisons see their bits, NaN and the sign of zero included.
std::vector<unsigned char> AsBytes(const std::vector<float>& samples) {
  std::vector<unsigned char> bytes(samples.size() * sizeof(float));
  std::memcpy(bytes.data(), samples.data(), bytes.size());
  return bytes;
}

// Every attribute OpenImageIO reads from a file, with the header fields.
std::string Metadata(const std::string& path) {
  auto in = OIIO::ImageInput::open(path);
  // The reason takes the place of the metadata, so a file that does not open shows why in the
  // failed comparison.
  if (!in) return "cannot open: " + OIIO::geterror();
  return cli::HeaderOf(*in).serialize(OIIO::ImageSpec::SerialText, OIIO::ImageSpec::SerialDetailed);
}

class ExrWriting : public testing::TestWithParam<Written> {};

// Writes the same samples with both writers and reads both files through OpenImageIO, so a
// difference has to come from the files and not from the readers. Our own reader is tried last, on
// our file.
TEST_P(ExrWriting, ReadsBackAsOpenImageIOsFile) {
  const Written& w = GetParam();
  const std::vector<unsigned char> samples = AsBytes(WorldSamples(w.header));
  const auto own = cli::MakeExrWriter();
  const std::string ours =
      Put(w.name + "_ours.exr", image_file_paths::Encode(*own, w.header, samples));
  const auto library = cli::OpenImageIOWriterFor("x.exr");
  ASSERT_TRUE(library) << library.Error();
  // The other writer takes no levels; a level changes only the file's size.
  const OutputHeader unleveled = With(w.header, [](OutputHeader& h) { h.compression.reset(); });
  const std::string theirs =
      Put(w.name + "_theirs.exr", image_file_paths::Encode(**library, unleveled, samples));

  EXPECT_EQ(Metadata(ours), Metadata(theirs));
  const auto a = cli::OpenWithOpenImageIO(ours);
  ASSERT_TRUE(a) << a.Error();
  const auto b = cli::OpenWithOpenImageIO(theirs);
  ASSERT_TRUE(b) << b.Error();
  ExpectSameHeader(a->Header(), b->Header());
  // Each file is held against the samples handed in, not against the other file, so an error
  // common to both writers would show.
  EXPECT_EQ(ReadAll(**a, cli::SampleType::kFloat), samples);
  EXPECT_EQ(ReadAll(**b, cli::SampleType::kFloat), samples);
  ExpectSameReading(ours, &cli::OpenExrFile);
}

INSTANTIATE_TEST_SUITE_P(Headers, ExrWriting, testing::ValuesIn(Writes()),
                         [](const auto& info) { return info.param.name; });

TEST(ExrWriter, OffersTheZipLevels) {
  const auto own = cli::MakeExrWriter();
  EXPECT_EQ(own->CompressionLevels(), (std::pair{0, 9}));
  const std::vector<unsigned char> samples = AsBytes(WorldSamples(Header(64, 64)));
  // Encodes the same 64x64 image with a new writer each time, so nothing but the level differs.
  const auto Size = [&](int level) {
    return image_file_paths::Encode(
               *cli::MakeExrWriter(),
               With(Header(64, 64), [&](OutputHeader& h) { h.compression = level; }), samples)
        .size();
  };
  // Level 0 stores the samples as they are, so any deflating of these repeating values has to come
  // out smaller.
  EXPECT_GT(Size(0), Size(1));
}

// The blocks are deflated on several threads at once but written in order.
TEST(ExrWriter, SameBytesOnOneThreadAndOnMany) {
  for (const bool half : {false, true}) {
    // 300 rows make 19 blocks of 16 rows, the last with 12. That is more blocks than the largest
    // thread count below, so threads have to take several each.
    const OutputHeader header = With(Header(50, 300), [&](OutputHeader& h) { h.halfFloat = half; });
    const std::vector<unsigned char> samples = AsBytes(WorldSamples(header));
    // The file made with a count of 0 is the reference that every other count has to reproduce.
    cli::SetExrThreads(0);
    const std::vector<unsigned char> alone =
        image_file_paths::Encode(*cli::MakeExrWriter(), header, samples);
    for (const int threads : {1, 2, 6, 8}) {
      cli::SetExrThreads(threads);
      const std::vector<unsigned char> many =
          image_file_paths::Encode(*cli::MakeExrWriter(), header, samples, 64);
      EXPECT_EQ(alone, many) << threads << " threads" << (half ? ", half" : "");
    }
  }
}

// Shapes whose blocks come out unlike the others: one pixel, one row, a
// block and one row more, an odd width, a data window apart from the
// display window.
const std::vector<Written>& Shapes() {
  static const std::vector<Written> shapes = {
      {"one_pixel", Header(1, 1)},
      {"one_row", Header(19, 1)},
      {"a_block_and_a_row", Header(6, 17)},
      {"odd_width", Header(37, 40)},
      {"data_apart_from_display", With(Header(9, 33),
                                       [](OutputHeader& h) {
                                         // Columns -7 to 1 and rows 21 to 53 lie wholly outside a
                                         // display window of columns 2 to 6 and rows 0 to 3. The
                                         // 33 rows also end in a block of a single row.
                                         h.x = -7;
                                         h.y = 21;
                                         h.fullX = 2;
                                         h.fullWidth = 5;
                                         h.fullHeight = 4;
                                       })},
  };
  return shapes;
}

// The samples as a reader finds them: floats as handed over, halves
// rounded to the nearest.
std::vector<unsigned char> Stored(std::vector<float> samples, bool half) {
  if (half) {
    // To half and back to float, which is how a reader returns it: 1e-7 becomes about 1.19e-7,
    // 3e-39 becomes 0, and 65504 stays.
    for (float& sample : samples) sample = Imath::half(sample);
  }
  return AsBytes(samples);
}

// Every sample as OpenEXR's reader and OpenImageIO's find it.
void ExpectReadBack(const std::string& path, const std::vector<unsigned char>& expected) {
  // Two readers for one file, so a mistake shared by our writer and our own reader cannot hide.
  for (const auto open : {&cli::OpenExrFile, &cli::OpenWithOpenImageIO}) {
    const auto reader = open(path);
    ASSERT_TRUE(reader && *reader) << reader.Error();
    EXPECT_EQ(ReadAll(**reader, cli::SampleType::kFloat), expected);
  }
}

class ExrShapes : public testing::TestWithParam<Written> {};

// Writes each shape as float and as half under separate names, and expects every stored bit back.
TEST_P(ExrShapes, ReadBackBitForBitThroughEitherReader) {
  for (const bool half : {false, true}) {
    SCOPED_TRACE(half ? "half" : "float");
    const OutputHeader header =
        With(GetParam().header, [&](OutputHeader& h) { h.halfFloat = half; });
    const std::vector<float> samples = WorldSamples(header);
    const std::string path =
        Put(GetParam().name + (half ? "_half.exr" : "_float.exr"),
            image_file_paths::Encode(*cli::MakeExrWriter(), header, AsBytes(samples), 5));
    ExpectReadBack(path, Stored(samples, half));
  }
}

INSTANTIATE_TEST_SUITE_P(Blocks, ExrShapes, testing::ValuesIn(Shapes()),
                         [](const auto& info) { return info.param.name; });

// The size each block's frame records, in the table's order.
std::vector<std::uint32_t> BlockSizes(const std::vector<unsigned char>& bytes, std::size_t blocks) {
  std::vector<std::uint32_t> sizes;
  const std::size_t table = TableAt(bytes, blocks);
  for (std::size_t b = 0; b < blocks && table > 0; ++b) {
    // The table entry gives where the block's frame begins. A frame of rows starts with its first
    // row's number in 4 bytes, then its size in 4, hence the + 4. Without a table the loop does
    // not run and the result is empty.
    sizes.push_back(static_cast<std::uint32_t>(Word(bytes, Word(bytes, table + 8 * b, 8) + 4, 4)));
  }
  return sizes;
}

// A block that deflates to no fewer bytes than its samples is stored as
// they are, which readers tell by its size; the block of zeros after it is
// deflated.
TEST(ExrWriter, StoresABlockThatDoesNotCompressAsItIs) {
  const OutputHeader header = Header(40, 32);
  const std::size_t blockSamples = 40 * 16 * 4;
  std::vector<float> samples(2 * blockSamples, 0.0f);
  // A fixed seed, so the block holds the same bits on every run.
  std::mt19937 bits(2024);
  for (std::size_t i = 0; i < blockSamples; ++i) {
    const std::uint32_t word = bits();
    // The random bits are copied in as they are; converting the number to float would leave
    // patterns that compress.
    std::memcpy(&samples[i], &word, sizeof word);
  }
  const std::vector<unsigned char> bytes =
      image_file_paths::Encode(*cli::MakeExrWriter(), header, AsBytes(samples));
  const std::vector<std::uint32_t> sizes = BlockSizes(bytes, 2);
  ASSERT_EQ(sizes.size(), 2u);
  // 2560 samples of 4 bytes: a recorded size of exactly 10240 is how a reader knows the block was
  // not deflated.
  EXPECT_EQ(sizes[0], blockSamples * sizeof(float));
  EXPECT_LT(sizes[1], 1000u);
  ExpectReadBack(Put("incompressible.exr", bytes), AsBytes(samples));
}

// At level 0 every block is stored as its samples are, so the file is the
// one OpenEXR's own writer makes, byte for byte: header, table, frames.
TEST(ExrWriter, AtLevelZeroWritesTheLibrarysOwnFile) {
  for (const bool half : {false, true}) {
    // 17 rows make one full block and a second with a single row, so both kinds are compared byte
    // for byte.
    const OutputHeader header = With(Header(7, 17), [&](OutputHeader& h) {
      h.x = 3;
      h.y = -5;
      h.fullWidth = 12;
      h.pixelAspect = 2.0f;
      h.compression = 0;
      h.halfFloat = half;
    });
    std::vector<float> samples = WorldSamples(header);
    const std::vector<unsigned char> ours =
        image_file_paths::Encode(*cli::MakeExrWriter(), header, AsBytes(samples));

    // These boxes name their last pixel, not their size: columns 0 to 11 are a width of 12, and
    // data columns 3 to 9 with rows -5 to 11 are 7 by 17.
    Imf::Header exr(Imath::Box2i({0, 0}, {11, 16}), Imath::Box2i({3, -5}, {9, 11}), 2.0f);
    exr.zipCompressionLevel() = 0;
    Imf::addCapDate(exr, header.dateTime);
    const Imf::PixelType type = half ? Imf::HALF : Imf::FLOAT;
    // The channel list sorts by name, so the file holds A, B, G, R whatever the order here.
    for (const char* name : {"R", "G", "B", "A"}) exr.channels().insert(name, Imf::Channel(type));
    // Made in both rounds but used for half alone; each sample is rounded here as the writer under
    // test has to round it.
    std::vector<Imath::half> halves(samples.begin(), samples.end());
    char* first =
        half ? reinterpret_cast<char*>(halves.data()) : reinterpret_cast<char*>(samples.data());
    const std::size_t sampleBytes = half ? sizeof(Imath::half) : sizeof(float);
    const std::string path =
        Directory().File(std::string("library_level_0_") + (half ? "half" : "float") + ".exr");
    {
      // The block ends the file's life before it is read back: the library completes the table of
      // blocks when the object is destroyed.
      Imf::OutputFile out(path.c_str(), exr);
      Imf::FrameBuffer frame;
      const char* names[] = {"R", "G", "B", "A"};
      for (std::size_t c = 0; c < 4; ++c) {
        // Given the data window's origin, Make works out the base address itself, so the pointer
        // can be that of the first sample. Samples are interleaved: for half a pixel takes 8 bytes
        // and a row 56, for float 16 and 112.
        frame.insert(names[c], Imf::Slice::Make(type, first + c * sampleBytes, Imath::V2i(3, -5), 7,
                                                17, 4 * sampleBytes, 7 * 4 * sampleBytes));
      }
      out.setFrameBuffer(frame);
      out.writePixels(17);
    }
    EXPECT_EQ(ours, Bytes(path)) << (half ? "half" : "float");
  }
}

TEST(ExrWriter, RefusesWhatItCannotWrite) {
  const OutputHeader header = Header(8, 6);
  const std::vector<float> samples = WorldSamples(header);
  cli::MemorySink sink;
  EXPECT_FALSE(cli::MakeExrWriter()->Open("x.exr", nullptr, header));
  EXPECT_FALSE(cli::MakeExrWriter()->Open("x.exr", &sink, With(header, [](OutputHeader& h) {
                                            // The last column would be 2147483647 + 7, which no
                                            // int holds.
                                            h.x = std::numeric_limits<int>::max();
                                          })));
  const auto out = cli::MakeExrWriter();
  ASSERT_TRUE(out->Open("x.exr", &sink, header)) << out->Error();
  // Rows have to come in order from the top, so beginning at row 2 is refused. The refusal does
  // not end the writing: rows 0 to 2 are accepted right after it.
  EXPECT_FALSE(out->WriteRows(2, 4, samples.data()));
  EXPECT_TRUE(out->WriteRows(0, 3, samples.data())) << out->Error();
  // Three of the six rows are still to come, so closing has to fail and give a reason, not leave a
  // partial file that passes for a finished one.
  EXPECT_FALSE(out->Close());
  EXPECT_NE(out->Error(), "");
}

}  // namespace
