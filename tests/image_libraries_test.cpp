// The command's layers and output files are the same whichever library reads
// and writes PNG, TIFF and EXR: its own or OpenImageIO. One table of files
// goes through both: 16-bit scaling, EXR's premultiplied colour and display
// window, straight alpha elsewhere, bands of rows and lower resolutions.
#include <OpenImageIO/imageio.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "image_file_paths.h"
#include "image_reader.h"
#include "image_writer.h"
#include "rows.h"

namespace {

using cli::ImageLibrary;

struct FileCase {
  const char* name;
  const char* extension;
  sim::Depth depth;                // of the world written
  std::optional<sim::Depth> read;  // the depth asked of the reader
  int downsample;
  bool displayWindow;  // placed in a larger layer (formats that record one)
};
void PrintTo(const FileCase& row, std::ostream* os) { *os << row.name; }

// Tall enough for several bands; alpha from clear to opaque, colour at and
// beyond alpha, so that premultiplying and unpremultiplying show.
sim::World Pattern(sim::Depth depth) {
  constexpr A_long kWidth = 21, kHeight = 150;
  sim::World world(kWidth, kHeight, depth);
  sim::WithPixelType(depth, [&](auto pixel) {
    using Pixel = typename decltype(pixel)::type;
    using Channel = decltype(Pixel::alpha);
    const double max = depth == sim::Depth::k8 ? 255 : depth == sim::Depth::k16 ? 32768 : 1;
    for (A_long y = 0; y < kHeight; ++y) {
      Pixel* row = sim::RowOf<Pixel>(*world.get(), y);
      for (A_long x = 0; x < kWidth; ++x) {
        const auto at = [&](int k) {
          return static_cast<Channel>(max * ((x * 37 + y * 11 + k * 53) % 101) / 100.0);
        };
        row[x].alpha = static_cast<Channel>(max * ((x * 5 + y) % 21) / 20.0);
        row[x].red = at(0);
        row[x].green = at(1);
        row[x].blue = at(2);
      }
    }
  });
  return world;
}

cli::Placement PlacementOf(const sim::World& world, bool displayWindow) {
  cli::Placement placement;
  placement.layerWidth = world.width();
  placement.layerHeight = world.height();
  if (displayWindow) {
    placement.originX = 3;
    placement.originY = -4;
    placement.displayX = -7;
    placement.displayY = 5;
    placement.layerWidth = world.width() + 10;
    placement.layerHeight = world.height() + 2;
  }
  placement.pixelAspect = 1.5f;
  placement.dateTime = "2026:12:25 00:00:00";
  return placement;
}

// The notes name the file: those of another file are compared with its name
// in place of `otherName`'s.
std::vector<std::string> NotesAs(const cli::Layer& layer, const std::string& name,
                                 const std::string& otherName) {
  std::vector<std::string> notes = layer.notes;
  for (std::string& note : notes) {
    for (std::size_t at; (at = note.find(name)) != std::string::npos;) {
      note.replace(at, name.size(), otherName);
    }
  }
  return notes;
}

void ExpectSameLayer(const cli::Layer& own, const cli::Layer& library,
                     const std::vector<std::string>& ownNotes) {
  EXPECT_EQ(own.fullWidth, library.fullWidth);
  EXPECT_EQ(own.fullHeight, library.fullHeight);
  EXPECT_EQ(own.displayX, library.displayX);
  EXPECT_EQ(own.displayY, library.displayY);
  EXPECT_EQ(own.fileDepth, library.fileDepth);
  EXPECT_EQ(own.pixelAspect, library.pixelAspect);
  EXPECT_EQ(ownNotes, library.notes);
  const sim::World& a = *own.world;
  const sim::World& b = *library.world;
  ASSERT_EQ(a.width(), b.width());
  ASSERT_EQ(a.height(), b.height());
  ASSERT_EQ(a.depth(), b.depth());
  const std::size_t rowBytes = static_cast<std::size_t>(a.width()) * sim::PixelBytes(a.depth());
  for (A_long y = 0; y < a.height(); ++y) {
    ASSERT_EQ(std::memcmp(sim::RowOf<const char>(*a.get(), y), sim::RowOf<const char>(*b.get(), y),
                          rowBytes),
              0)
        << "row " << y;
  }
}

const FileCase kFiles[] = {
    {"Png8", ".png", sim::Depth::k8, std::nullopt, 1, false},
    {"Png16", ".png", sim::Depth::k16, std::nullopt, 1, false},
    {"PngFromFloat", ".png", sim::Depth::kFloat, std::nullopt, 1, false},
    {"Png8AtFloatHalf", ".png", sim::Depth::k8, sim::Depth::kFloat, 2, false},
    {"Png16At8Third", ".png", sim::Depth::k16, sim::Depth::k8, 3, false},
    {"Tiff8", ".tif", sim::Depth::k8, std::nullopt, 1, false},
    {"Tiff16", ".tiff", sim::Depth::k16, std::nullopt, 1, false},
    {"TiffFloat", ".tif", sim::Depth::kFloat, std::nullopt, 1, false},
    {"TiffFloatAt16Quarter", ".tif", sim::Depth::kFloat, sim::Depth::k16, 4, false},
    {"Exr", ".exr", sim::Depth::kFloat, std::nullopt, 1, false},
    {"ExrFrom8", ".exr", sim::Depth::k8, std::nullopt, 1, false},
    {"ExrInADisplayWindow", ".exr", sim::Depth::k16, std::nullopt, 1, true},
    {"ExrInADisplayWindowHalf", ".exr", sim::Depth::kFloat, sim::Depth::k8, 2, true},
};

class BothLibraries : public testing::TestWithParam<FileCase> {};

// A file OpenImageIO wrote reads alike through both libraries; the file our
// own writer makes of the same world reads as OpenImageIO's does.
TEST_P(BothLibraries, ReadAndWriteAlike) {
  const FileCase& row = GetParam();
  image_file_paths::TemporaryDirectory directory;
  const sim::World world = Pattern(row.depth);
  const cli::Placement placement = PlacementOf(world, row.displayWindow);
  const std::string theirs = directory.File(std::string("theirs") + row.extension);
  const std::string ours = directory.File(std::string("ours") + row.extension);
  cli::WriteImage(theirs, world, placement, {std::nullopt, ImageLibrary::kOpenImageIO});
  cli::WriteImage(ours, world, placement, {std::nullopt, ImageLibrary::kFormatsOwn});

  const cli::Layer library =
      cli::ReadLayer(theirs, row.read, row.downsample, ImageLibrary::kOpenImageIO);
  const cli::Layer own =
      cli::ReadLayer(theirs, row.read, row.downsample, ImageLibrary::kFormatsOwn);
  ExpectSameLayer(own, library, own.notes);
  const cli::Layer written =
      cli::ReadLayer(ours, row.read, row.downsample, ImageLibrary::kOpenImageIO);
  ExpectSameLayer(written, library, NotesAs(written, ours, theirs));
}

INSTANTIATE_TEST_SUITE_P(Files, BothLibraries, testing::ValuesIn(kFiles),
                         [](const auto& info) { return std::string(info.param.name); });

// Files that once gave a wrong picture, written by OpenImageIO: each gives
// the right one through either library.
struct PictureCase {
  const char* name;
  const char* extension;
  OIIO::ImageSpec header;
  std::vector<float> samples;  // of every channel of every pixel
  A_long width, height;        // of the layer
  PF_PixelFloat topLeft;       // the layer's, straight alpha
  const char* note;            // found among the layer's notes; "" for none
};
void PrintTo(const PictureCase& row, std::ostream* os) { *os << row.name; }

OIIO::ImageSpec Header(int width, int height, std::vector<std::string> channels,
                       OIIO::TypeDesc type = OIIO::TypeDesc::FLOAT) {
  OIIO::ImageSpec header(width, height, static_cast<int>(channels.size()), type);
  header.channelnames = std::move(channels);
  header.alpha_channel = -1;
  return header;
}

template <typename Change>
OIIO::ImageSpec With(OIIO::ImageSpec header, Change change) {
  change(header);
  return header;
}

// The first pixel given, every other zero.
std::vector<float> FirstPixel(const OIIO::ImageSpec& header, std::vector<float> first) {
  first.resize(static_cast<std::size_t>(header.width) * header.height * header.nchannels);
  return first;
}

// An 8-bit RGBA PNG of 4x3 pixels whose oFFs chunk records `x`, `y`.
OIIO::ImageSpec PngAt(int x, int y) {
  return With(Header(4, 3, {"R", "G", "B", "A"}, OIIO::TypeDesc::UINT8), [&](OIIO::ImageSpec& h) {
    h.x = x;
    h.y = y;
    h.alpha_channel = 3;
  });
}

const PictureCase kPictures[] = {
    // "R" is red and "r" another channel, though OpenImageIO presents it second.
    {"ExrNamesInTheirCase",
     ".exr",
     Header(3, 2, {"R", "G", "B", "r"}),
     FirstPixel(Header(3, 2, {"R", "G", "B", "r"}), {0.25f, 0.5f, 0.75f, 1.0f}),
     3,
     2,
     {1.0f, 0.25f, 0.5f, 0.75f},
     ""},
    {"ExrLowerCaseAlphaIsNoAlpha",
     ".exr",
     Header(3, 2, {"R", "G", "B", "a"}),
     FirstPixel(Header(3, 2, {"R", "G", "B", "a"}), {0.25f, 0.5f, 0.75f, 0.5f}),
     3,
     2,
     {1.0f, 0.25f, 0.5f, 0.75f},
     ""},
    {"ExrOrientationAsAString",
     ".exr",
     With(Header(3, 2, {"R", "G", "B"}),
          [](OIIO::ImageSpec& h) { h.attribute("Orientation", "6"); }),
     FirstPixel(Header(3, 2, {"R", "G", "B"}), {0.125f, 0.25f, 0.5f}),
     3,
     2,
     {1.0f, 0.125f, 0.25f, 0.5f},
     ""},
    {"ExrOrientationAsAnInteger",
     ".exr",
     With(Header(3, 2, {"R", "G", "B"}), [](OIIO::ImageSpec& h) { h.attribute("Orientation", 6); }),
     FirstPixel(Header(3, 2, {"R", "G", "B"}), {0.0f}),
     2,
     3,
     {1.0f, 0.0f, 0.0f, 0.0f},
     ""},
    // An offset neither moves nor crops the pixels.
    {"PngOffset",
     ".png",
     PngAt(10, 5),
     FirstPixel(PngAt(10, 5), {1.0f, 0.0f, 1.0f, 1.0f}),
     4,
     3,
     {1.0f, 1.0f, 0.0f, 1.0f},
     "records an offset of 10,5 beside its pixels, which is ignored"},
    {"PngOffsetFarAbove",
     ".png",
     PngAt(-2147483647, -5),
     FirstPixel(PngAt(-2147483647, -5), {1.0f, 0.0f, 1.0f, 1.0f}),
     4,
     3,
     {1.0f, 1.0f, 0.0f, 1.0f},
     "records an offset of -2147483647,-5"},
};

class RightPictures : public testing::TestWithParam<PictureCase> {};

TEST_P(RightPictures, ThroughEitherLibrary) {
  const PictureCase& row = GetParam();
  image_file_paths::TemporaryDirectory directory;
  const std::string path = directory.File(std::string(row.name) + row.extension);
  std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
  ASSERT_TRUE(out && out->open(path, row.header));
  ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, row.samples.data()));
  ASSERT_TRUE(out->close());
  for (const ImageLibrary library : {ImageLibrary::kFormatsOwn, ImageLibrary::kOpenImageIO}) {
    SCOPED_TRACE(library == ImageLibrary::kFormatsOwn ? "own" : "OpenImageIO");
    const cli::Layer layer = cli::ReadLayer(path, sim::Depth::kFloat, 1, library);
    ASSERT_EQ(layer.world->width(), row.width);
    ASSERT_EQ(layer.world->height(), row.height);
    const PF_PixelFloat& got = sim::RowOf<PF_PixelFloat>(*layer.world->get(), 0)[0];
    EXPECT_EQ(got.alpha, row.topLeft.alpha);
    EXPECT_EQ(got.red, row.topLeft.red);
    EXPECT_EQ(got.green, row.topLeft.green);
    EXPECT_EQ(got.blue, row.topLeft.blue);
    const bool noted = std::any_of(layer.notes.begin(), layer.notes.end(), [&](const auto& n) {
      return *row.note != '\0' && n.find(row.note) != std::string::npos;
    });
    EXPECT_EQ(noted, *row.note != '\0');
  }
}

INSTANTIATE_TEST_SUITE_P(Files, RightPictures, testing::ValuesIn(kPictures),
                         [](const auto& info) { return std::string(info.param.name); });

// Float EXR files that are read at once straight into the layer give the
// layer OpenImageIO's bands give: a data window inside the display window,
// no alpha, halves, tiles, and alpha of zero among premultiplied colour.
TEST(WholeExr, ReadsAsInBands) {
  const auto Placed = [](OIIO::ImageSpec h) {
    h.x = 3;
    h.y = 2;
    h.full_width = h.width + 7;
    h.full_height = h.height + 5;
    return h;
  };
  const auto Alpha = [](OIIO::ImageSpec h) {
    h.alpha_channel = 3;
    return h;
  };
  const auto Tiled = [](OIIO::ImageSpec h) {
    h.tile_width = h.tile_height = 8;
    return h;
  };
  const std::pair<const char*, OIIO::ImageSpec> files[] = {
      {"inside_display", Placed(Alpha(Header(21, 70, {"R", "G", "B", "A"})))},
      {"no_alpha", Header(21, 70, {"R", "G", "B"})},
      {"halves", Alpha(Header(21, 70, {"R", "G", "B", "A"}, OIIO::TypeDesc::HALF))},
      {"tiled", Placed(Tiled(Alpha(Header(21, 70, {"R", "G", "B", "A"}))))},
  };
  image_file_paths::TemporaryDirectory directory;
  for (const auto& [name, header] : files) {
    SCOPED_TRACE(name);
    const std::string path = directory.File(std::string(name) + ".exr");
    std::vector<float> samples(static_cast<std::size_t>(header.width) * header.height *
                               header.nchannels);
    for (std::size_t i = 0; i < samples.size(); ++i) {
      samples[i] = static_cast<int>(i) % header.nchannels == header.alpha_channel
                       ? static_cast<float>(i / header.nchannels % 5) / 4.0f
                       : static_cast<float>(i * 37 % 101) / 50.0f - 0.5f;
    }
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
    ASSERT_TRUE(out && out->open(path, header));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, samples.data()));
    ASSERT_TRUE(out->close());
    const cli::Layer own = cli::ReadLayer(path, std::nullopt, 1, ImageLibrary::kFormatsOwn);
    const cli::Layer library = cli::ReadLayer(path, std::nullopt, 1, ImageLibrary::kOpenImageIO);
    ExpectSameLayer(own, library, own.notes);
  }
}

}  // namespace
