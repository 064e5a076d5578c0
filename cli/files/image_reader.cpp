/*
 * Turns an image file into a layer of pixels, or throws a FileError that names the path. ReadLayer
 * first makes sure the path can be opened and is not some special file, then gets a reader and
 * hands it to LayerOf. That takes the header, works out geometry and channel roles, and checks the
 * sizes before it allocates the layer's world. Float files that match the layer pixel for pixel
 * are read straight into it; others pass through a band buffer, from which FillBand places each
 * pixel. Oddities that do not stop the reading become notes on the layer.
 */
#include "image_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <system_error>
#include <type_traits>
#include <vector>

#include "channel_roles.h"
#include "command_error.h"
#include "image_errors.h"
#include "image_formats.h"
#include "layer_geometry.h"
#include "rows.h"
#include "sample_conversion.h"
#include "standard_error.h"
#include "unsafe_headers.h"
#include "world_samples.h"

namespace cli {
namespace {

// A negative channel means the file has none for this colour, which then becomes zero.
template <typename Channel, typename Sample>
Channel ColourOf(const Sample* in, int channel) {
  return channel < 0 ? Channel{} : FileToWorld<Channel>(in[channel]);
}

template <typename Pixel, typename Sample>
void SetPixel(const Sample* in, const ChannelRoles& roles, Pixel& out) {
  using Channel = decltype(Pixel::alpha);
  // Missing alpha cannot default to zero as a missing colour does, or the whole layer would be
  // transparent.
  out.alpha = roles.alpha < 0 ? OpaqueAlpha<Channel>() : FileToWorld<Channel>(in[roles.alpha]);
  out.red = ColourOf<Channel>(in, roles.red);
  out.green = ColourOf<Channel>(in, roles.green);
  out.blue = ColourOf<Channel>(in, roles.blue);
}

// The rows of a band into the layer. An upright file fills layer rows from
// its rows; others place each pixel where its orientation puts it.
template <typename Pixel, typename Sample>
void FillBand(const Sample* band, std::int64_t firstRow, std::int64_t rows,
              const ImageHeader& header, const ChannelRoles& roles, const LayerGeometry& geometry,
              int downsample, sim::World& world) {
  // The band holds roles.count samples per pixel, the number ReadInto asks of the reader, which
  // may differ from header.channels. Every offset into the band must use the same count.
  const auto rowSamples = static_cast<std::size_t>(header.width) * roles.count;
  for (std::int64_t r = 0; r < rows; ++r) {
    const Sample* fileRow = band + static_cast<std::size_t>(r) * rowSamples;
    // The geometry works in the file's own coordinates, so the data window's corner is added to
    // the row's place in the file.
    const std::int64_t y = header.y + firstRow + r;
    if (geometry.Upright()) {
      const std::int64_t row = geometry.LayerRow(y);
      // A negative row means that this file row has no place in the layer.
      if (row < 0) continue;
      Pixel* out = sim::RowOf<Pixel>(*world.get(), static_cast<A_long>(row));
      const Sample* in = fileRow + static_cast<std::size_t>(geometry.FirstColumn()) * roles.count;
      // Downsampling takes every n-th pixel without averaging: at 2 with four channels the input
      // moves on 8 samples for each layer pixel.
      const std::size_t stride = static_cast<std::size_t>(downsample) * roles.count;
      const std::int64_t end = geometry.EndLayerColumn();
      for (std::int64_t i = geometry.FirstLayerColumn(); i < end; ++i, in += stride) {
        SetPixel(in, roles, out[i]);
      }
      continue;
    }
    // In a turned image one file row can run down a layer column, so the layer row is looked up
    // anew for each pixel. Pixels for which LayerPixel answers false are left out.
    for (std::int64_t column = 0; column < header.width; ++column) {
      std::int64_t i = 0, j = 0;
      if (geometry.LayerPixel(header.x + column, y, i, j)) {
        SetPixel(fileRow + static_cast<std::size_t>(column) * roles.count, roles,
                 sim::RowOf<Pixel>(*world.get(), static_cast<A_long>(j))[i]);
      }
    }
  }
}

// Turns the world's depth, known only at run time, into FillBand's Pixel type. The choice is made
// once per band, so the pixel loops carry no test of the depth.
template <typename Sample>
void FillBandAtDepth(const Sample* band, std::int64_t firstRow, std::int64_t rows,
                     const ImageHeader& header, const ChannelRoles& roles,
                     const LayerGeometry& geometry, int downsample, sim::World& world) {
  sim::WithPixelType(world.depth(), [&](auto pixel) {
    FillBand<typename decltype(pixel)::type>(band, firstRow, rows, header, roles, geometry,
                                             downsample, world);
  });
}

bool IsTiled(const ImageHeader& header) { return header.tileWidth > 0 && header.tileHeight > 0; }

// The file read band by band into the layer, so that the file's samples are
// never held whole beside it.
template <typename Sample>
void ReadInto(ImageFileReader& in, const ImageHeader& header, const ChannelRoles& roles,
              SampleType type, const LayerGeometry& geometry, int downsample, sim::World& world,
              const std::string& path) {
  const std::size_t rowSamples = static_cast<std::size_t>(header.width) * roles.count;
  const int bandRows = BandRows(header);
  // Left unwritten until the reader fills it, so that a file whose data
  // ends early never makes a band of a huge image resident.
  const std::size_t bandSamples =
      rowSamples * static_cast<std::size_t>(std::min<std::int64_t>(header.height, bandRows));
  const auto band = std::make_unique_for_overwrite<Sample[]>(bandSamples);
  // In 64 bits: a file may claim tiles as tall as the int range.
  for (std::int64_t first = 0; first < header.height; first += bandRows) {
    const auto begin = static_cast<int>(first);
    // A height of 150 in bands of 64 gives rows 0 to 64, 64 to 128 and 128 to 150. The last band
    // may be short, so the steps below count end - begin rows, not bandRows.
    const auto end = static_cast<int>(std::min<std::int64_t>(header.height, first + bandRows));
    if (!in.ReadRows(begin, end, roles.count, type, band.get())) {
      throw FileError("cannot read '" + path + "': " + FirstLine(in.Error()));
    }
    // Only the float version divides by alpha, so LayerOf must choose float samples for
    // premultiplied files with alpha, even those of 8 or 16 bits.
    if constexpr (std::is_same_v<Sample, float>) {
      if (header.premultiplied) {
        Unpremultiply(band.get(), rowSamples * static_cast<std::size_t>(end - begin), roles);
      }
    }
    FillBandAtDepth(band.get(), begin, end - begin, header, roles, geometry, downsample, world);
  }
  // Readers that make do with a damaged file (a JPEG cut short) say so only
  // here.
  if (!in.Finish()) throw FileError("cannot read '" + path + "': " + FirstLine(in.Error()));
}

// Float samples of an upright file at full resolution, each colour its own
// channel, can go straight into a float layer, where the reader reads a
// whole image at once.
bool ReadsIntoLayer(const ImageFileReader& in, const ImageHeader& header, const ChannelRoles& roles,
                    const LayerGeometry& geometry, int downsample, const sim::World& world) {
  // ReadWhole puts each file pixel into one layer pixel, row after row. A crop would send samples
  // outside the layer, and a turn or downsampling would need them placed elsewhere.
  return in.ReadsWhole() && header.sampleType == SampleType::kFloat &&
         world.depth() == sim::Depth::kFloat && geometry.Upright() && downsample == 1 &&
         !geometry.CropsData() && roles.colour.size() != 1;
}

// The whole file read into the layer's pixels at once, then each pixel of
// the data window made what FillBand makes of it: opaque without alpha,
// colour divided by alpha where it was multiplied.
void ReadIntoLayer(ImageFileReader& in, const ImageHeader& header, const ChannelRoles& roles,
                   const LayerGeometry& geometry, sim::World& world, const std::string& path) {
  SampleLayout layout;
  // One offset for each file channel, counted in bytes within a layer pixel; -1 stays for a
  // channel that no role uses. A channel shared by red, green and blue would keep only the last
  // offset placed, which is why ReadsIntoLayer turns down files with a single colour channel.
  layout.offsets.assign(static_cast<std::size_t>(roles.count), -1);
  const auto Place = [&](int channel, std::size_t offset) {
    if (channel >= 0) layout.offsets[channel] = static_cast<std::ptrdiff_t>(offset);
  };
  Place(roles.alpha, offsetof(PF_PixelFloat, alpha));
  Place(roles.red, offsetof(PF_PixelFloat, red));
  Place(roles.green, offsetof(PF_PixelFloat, green));
  Place(roles.blue, offsetof(PF_PixelFloat, blue));
  layout.pixelBytes = sizeof(PF_PixelFloat);
  // The step between rows is the world's own, not the file's width in pixels: the layer may be
  // wider than the data window.
  layout.rowBytes = static_cast<std::size_t>(world.get()->rowbytes);
  // The layer pixel where the data window's row r begins. It need not be the first of its layer
  // row, as the data window may be smaller than the display window.
  const auto Row = [&](std::int64_t r) {
    return sim::RowOf<PF_PixelFloat>(*world.get(),
                                     static_cast<A_long>(geometry.LayerRow(header.y + r))) +
           geometry.FirstLayerColumn();
  };
  if (!in.ReadWhole(layout, Row(0)) || !in.Finish()) {
    throw FileError("cannot read '" + path + "': " + FirstLine(in.Error()));
  }
  const bool divided = header.premultiplied && roles.alpha >= 0 && !roles.colour.empty();
  // With alpha present and nothing to divide, the reader has already written the final values.
  if (roles.alpha >= 0 && !divided) return;
  for (std::int64_t r = 0; r < header.height; ++r) {
    PF_PixelFloat* row = Row(r);
    for (std::int64_t x = 0; x < header.width; ++x) {
      PF_PixelFloat& pixel = row[x];
      if (roles.alpha < 0) {
        pixel.alpha = OpaqueAlpha<float>();
      } else if (pixel.alpha != 0.0f) {
        pixel.red /= pixel.alpha;
        pixel.green /= pixel.alpha;
        pixel.blue /= pixel.alpha;
      }
    }
  }
}

std::string Pixels(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Every size the reading allocates, checked against the stated limit first.
void CheckSizes(const ImageHeader& header, const LayerGeometry& geometry, const std::string& path) {
  constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
  // Added in 64 bits, as the sum can pass the int range though both parts fit: an x of 2147483000
  // with a width of 1000 does.
  if (std::int64_t{header.x} + header.width > kIntMax ||
      std::int64_t{header.y} + header.height > kIntMax) {
    throw FileError("cannot read '" + path + "': its data window lies beyond the int range");
  }
  const auto TooLarge = [&](const std::string& what, std::int64_t width, std::int64_t height) {
    throw FileError("cannot read '" + path + "': its " + what + " of " + Pixels(width, height) +
                    " pixels exceeds the " + std::to_string(kMaxImagePixels) +
                    " pixels (16384x16384) the command reads");
  };
  // The limit is on the product, not on each side: 20000x13000 passes with 260,000,000 pixels,
  // 20000x14000 does not.
  if (std::int64_t{header.width} * header.height > kMaxImagePixels) {
    TooLarge("image", header.width, header.height);
  }
  // A small data window can lie in a huge display window, so this size needs its own check.
  // LayerOf also narrows both sides to A_long.
  if (geometry.FullWidth() * geometry.FullHeight() > kMaxImagePixels ||
      geometry.FullWidth() > kIntMax || geometry.FullHeight() > kIntMax) {
    TooLarge("display window", geometry.FullWidth(), geometry.FullHeight());
  }
  // A file can state tiles far larger than its image, which the checks above would let through.
  if (IsTiled(header) && std::int64_t{header.tileWidth} * header.tileHeight > kMaxImagePixels) {
    TooLarge("tiles", header.tileWidth, header.tileHeight);
  }
}

std::optional<double> PixelAspectOf(const ImageHeader& header, const LayerGeometry& geometry) {
  const float aspect = header.pixelAspect.value_or(0.0f);
  // Written as a negated comparison so that NaN is refused too, along with zero, negative and
  // missing values.
  if (!(aspect > 0.0f) || !std::isfinite(aspect)) return std::nullopt;
  // Turned a quarter, the pixels are as wide as they were tall.
  return geometry.Orientation() >= 5 ? 1.0 / aspect : aspect;
}

}  // namespace

// The image library says no more than that it could not open a file, so
// the system is asked why.
void CheckReadable(const std::string& path) {
  struct stat status {};
  // Failures of stat other than a missing file are not reported here: they fall through to open
  // below, which gives the system's reason.
  if (stat(path.c_str(), &status) != 0) {
    if (errno == ENOENT) throw FileError("cannot read '" + path + "': no such file");
  } else if (S_ISDIR(status.st_mode)) {
    throw FileError("cannot read '" + path + "': it is a directory");
  } else if (!S_ISREG(status.st_mode)) {
    const char* kind = S_ISFIFO(status.st_mode)   ? "a FIFO"
                       : S_ISCHR(status.st_mode)  ? "a character device"
                       : S_ISBLK(status.st_mode)  ? "a block device"
                       : S_ISSOCK(status.st_mode) ? "a socket"
                                                  : "not a regular file";
    throw FileError("cannot read '" + path + "': it is " + std::string(kind) +
                    ", not an image file (reading it need not end)");
  }
  // Without O_NONBLOCK, opening a FIFO for reading would wait until something opened it for
  // writing.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    std::string reason = std::generic_category().message(errno);
    if (!reason.empty()) {
      // The reason follows a colon in the message, so it starts in lower case: "permission
      // denied". The cast to unsigned char is needed because tolower is undefined for other
      // negative values than EOF.
      reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    throw FileError("cannot read '" + path + "': " + reason);
  }
  close(fd);
}

Layer ReadLayer(const std::string& path, std::optional<sim::Depth> depth, int downsample,
                ImageLibrary library) {
  CheckReadable(path);
  // Declared in the condition so that the check is still alive when the body asks it for the
  // error.
  if (HeaderCheck check; !check.Passes(path)) {
    throw FileError("cannot read '" + path + "': " + check.Error());
  }
  // Lives until the return, so it spans the reading of the pixels in LayerOf as well as the
  // opening.
  const QuietStderr quiet;
  const ReaderResult opened = OpenImageFile(path, library);
  if (!opened) throw FileError("cannot read '" + path + "': " + FirstLine(opened.Error()));
  return LayerOf(**opened, path, depth, downsample);
}

Layer LayerOf(ImageFileReader& in, const std::string& path, std::optional<sim::Depth> depth,
              int downsample) {
  // A copy, because the offset may be cleared below; from then on the geometry and the reading
  // must use this header, not the reader's.
  ImageHeader header = in.Header();
  Layer layer;
  // Has to come before the block that clears x and y, as the message quotes them.
  if (header.offsetOnly && (header.x != 0 || header.y != 0)) {
    layer.notes.push_back("'" + path + "' records an offset of " + std::to_string(header.x) + "," +
                          std::to_string(header.y) +
                          " beside its pixels, which is ignored: the layer is its pixels");
  }
  if (header.offsetOnly) {
    header.x = header.y = header.fullX = header.fullY = 0;
    // With the display window set to the pixels themselves, nothing is cropped or shifted.
    header.fullWidth = header.width;
    header.fullHeight = header.height;
  }
  if (header.holdsMore) {
    layer.notes.push_back("'" + path +
                          "' holds more than one image (parts, pages or frames): the layer is "
                          "the first" +
                          (header.name.empty() ? "" : ", '" + header.name + "'"));
  }
  if (header.width <= 0 || header.height <= 0 || header.channels <= 0) {
    throw FileError("cannot read '" + path + "': the image is empty");
  }
  const LayerGeometry geometry(header, downsample);
  // Must stay ahead of the world and the band buffer, whose sizes come from these numbers.
  CheckSizes(header, geometry, path);
  if (geometry.CropsData()) {
    layer.notes.push_back("'" + path +
                          "' has pixels outside its display window: the layer is the display "
                          "window, so they are left out");
  }
  const ChannelRoles roles = RolesOf(header);

  layer.fullWidth = static_cast<A_long>(geometry.FullWidth());
  layer.fullHeight = static_cast<A_long>(geometry.FullHeight());
  // A display width or height of 0 means the format has no display window, and the data window's
  // corner stands in.
  layer.displayX = header.fullWidth > 0 ? header.fullX : header.x;
  layer.displayY = header.fullHeight > 0 ? header.fullY : header.y;
  layer.fileDepth = DepthOf(header.sampleType);
  layer.halfFloat = header.halfFloat;
  layer.pixelAspect = PixelAspectOf(header, geometry);
  // The caller's depth wins over the file's. Samples are still read in a type chosen from the
  // file, and FillBand converts them to the world's depth.
  layer.world = std::make_unique<sim::World>(static_cast<A_long>(geometry.LayerWidth()),
                                             static_cast<A_long>(geometry.LayerHeight()),
                                             depth.value_or(layer.fileDepth));
  // Premultiplied colour is divided by alpha in float.
  const bool premultiplied = header.premultiplied && roles.alpha >= 0;
  if (ReadsIntoLayer(in, header, roles, geometry, downsample, *layer.world)) {
    ReadIntoLayer(in, header, roles, geometry, *layer.world, path);
  } else if (layer.fileDepth == sim::Depth::k8 && !premultiplied) {
    ReadInto<std::uint8_t>(in, header, roles, SampleType::k8, geometry, downsample, *layer.world,
                           path);
  } else if (layer.fileDepth == sim::Depth::k16 && !premultiplied) {
    ReadInto<std::uint16_t>(in, header, roles, SampleType::k16, geometry, downsample, *layer.world,
                            path);
  } else {
    // Takes float files that cannot go straight into the layer, and files of 8 or 16 bits with
    // premultiplied colour, whose samples the reader hands over as float.
    ReadInto<float>(in, header, roles, SampleType::kFloat, geometry, downsample, *layer.world,
                    path);
  }
  return layer;
}

}  // namespace cli
