/*
 * Reads the first image of a file into a layer, at the file's depth or the one asked for.
 * ReadLayer checks the path and the header, opens the file through OpenImageIO, checks the sizes
 * and only then allocates the world. ReadInto fetches the rows in bands, divides out premultiplied
 * alpha, and FillBand puts each pixel where the file's geometry wants it. What makes a file
 * unreadable is thrown as a FileError naming the path; what merely limits the layer, such as
 * further images, is added to its notes.
 */
#include "image_reader.h"

#include <OpenImageIO/imageio.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <limits>
#include <system_error>
#include <type_traits>
#include <vector>

#include "channel_roles.h"
#include "command_error.h"
#include "image_errors.h"
#include "image_header.h"
#include "layer_geometry.h"
#include "rows.h"
#include "sample_conversion.h"
#include "standard_error.h"
#include "unsafe_headers.h"

namespace cli {
namespace {

using OIIO::TypeDesc;

bool IsPremultiplied(const OIIO::ImageInput& in, const ChannelRoles& roles) {
  // Without an alpha channel there is nothing to divide out, whatever the format.
  if (roles.alpha < 0) return false;
  const std::string format = in.format_name();
  if (format == "openexr") return true;
  // A TIFF that does not mark its alpha as unassociated counts as premultiplied; formats other
  // than these two count as straight.
  return format == "tiff" && HeaderOf(in).get_int_attribute("oiio:UnassociatedAlpha", 0) == 0;
}

sim::Depth DepthOfFormat(TypeDesc format) {
  if (format == TypeDesc::UINT8) return sim::Depth::k8;
  if (format == TypeDesc::UINT16) return sim::Depth::k16;
  // Everything else, half floats and 32-bit integers included, is read as float.
  return sim::Depth::kFloat;
}

template <typename Channel, typename Sample>
Channel ColourOf(const Sample* in, int channel) {
  // A negative index stands for a channel the file lacks, which becomes 0.
  return channel < 0 ? Channel{} : FileToWorld<Channel>(in[channel]);
}

template <typename Pixel, typename Sample>
void SetPixel(const Sample* in, const ChannelRoles& roles, Pixel& out) {
  using Channel = decltype(Pixel::alpha);
  // A file without alpha is opaque; a 0 here would make the whole picture transparent.
  out.alpha = roles.alpha < 0 ? OpaqueAlpha<Channel>() : FileToWorld<Channel>(in[roles.alpha]);
  out.red = ColourOf<Channel>(in, roles.red);
  out.green = ColourOf<Channel>(in, roles.green);
  out.blue = ColourOf<Channel>(in, roles.blue);
}

// The rows of a band into the layer. An upright file fills layer rows from
// its rows; others place each pixel where its orientation puts it.
template <typename Pixel, typename Sample>
void FillBand(const Sample* band, std::int64_t firstRow, std::int64_t rows,
              const OIIO::ImageSpec& header, const ChannelRoles& roles,
              const LayerGeometry& geometry, int downsample, sim::World& world) {
  // Rows lie in the band without gaps: 100 pixels of 4 channels are 400 samples.
  const auto rowSamples = static_cast<std::size_t>(header.width) * roles.count;
  for (std::int64_t r = 0; r < rows; ++r) {
    const Sample* fileRow = band + static_cast<std::size_t>(r) * rowSamples;
    // The row in the file's own coordinates: with a data window starting at 10, a band from row 64
    // and r at 2, y is 76.
    const std::int64_t y = header.y + firstRow + r;
    if (geometry.Upright()) {
      const std::int64_t row = geometry.LayerRow(y);
      // A negative answer means this file row has no row in the layer.
      if (row < 0) continue;
      Pixel* out = sim::RowOf<Pixel>(*world.get(), static_cast<A_long>(row));
      const Sample* in = fileRow + static_cast<std::size_t>(geometry.FirstColumn()) * roles.count;
      // Samples from one layer pixel to the next: with a downsample of 2 and 4 channels, `in`
      // moves on by 8 and every other pixel is passed over.
      const std::size_t stride = static_cast<std::size_t>(downsample) * roles.count;
      for (std::int64_t i = geometry.FirstLayerColumn(); i < geometry.EndLayerColumn();
           ++i, in += stride) {
        SetPixel(in, roles, out[i]);
      }
      continue;
    }
    // In a turned file a row can become a column of the layer, so the place is worked out for each
    // pixel, and pixels without one are skipped.
    for (std::int64_t column = 0; column < header.width; ++column) {
      std::int64_t i = 0, j = 0;
      if (geometry.LayerPixel(header.x + column, y, i, j)) {
        SetPixel(fileRow + static_cast<std::size_t>(column) * roles.count, roles,
                 sim::RowOf<Pixel>(*world.get(), static_cast<A_long>(j))[i]);
      }
    }
  }
}

template <typename Sample>
void FillBandAtDepth(const Sample* band, std::int64_t firstRow, std::int64_t rows,
                     const OIIO::ImageSpec& header, const ChannelRoles& roles,
                     const LayerGeometry& geometry, int downsample, sim::World& world) {
  // The pixel type is settled once per band, outside the loops over its pixels.
  sim::WithPixelType(world.depth(), [&](auto pixel) {
    FillBand<typename decltype(pixel)::type>(band, firstRow, rows, header, roles, geometry,
                                             downsample, world);
  });
}

bool IsTiled(const OIIO::ImageSpec& header) {
  return header.tile_width > 0 && header.tile_height > 0;
}

// Rows of a band: whole tile rows for a tiled file, else a few dozen rows.
int BandRows(const OIIO::ImageSpec& header) {
  constexpr int kRows = 64;
  if (!IsTiled(header)) return kRows;
  // A band has to begin on a tile boundary, so its height is a multiple of the tile's: tiles of 16
  // rows give 64, of 48 give 48, of 128 give 128.
  return header.tile_height * std::max(1, kRows / header.tile_height);
}

// Rows [begin, end) of the data window, `roles.count` channels of each pixel.
bool ReadBand(OIIO::ImageInput& in, int begin, int end, const ChannelRoles& roles, TypeDesc type,
              void* data) {
  // Both calls take channels 0 up to roles.count, so a pixel in the band has that many samples and
  // the roles index into them. `begin` and `end` count from the top of the data window, hence the
  // added header.y.
  const OIIO::ImageSpec& header = HeaderOf(in);
  if (IsTiled(header)) {
    return in.read_tiles(0, 0, header.x, header.x + header.width, header.y + begin, header.y + end,
                         header.z, header.z + 1, 0, roles.count, type, data);
  }
  return in.read_scanlines(0, 0, header.y + begin, header.y + end, header.z, 0, roles.count, type,
                           data);
}

// The file read band by band into the layer, so that the file's samples are
// never held whole beside it.
template <typename Sample>
void ReadInto(OIIO::ImageInput& in, const ChannelRoles& roles, TypeDesc type, bool premultiplied,
              const LayerGeometry& geometry, int downsample, sim::World& world,
              const std::string& path) {
  const OIIO::ImageSpec& header = HeaderOf(in);
  const std::size_t rowSamples = static_cast<std::size_t>(header.width) * roles.count;
  const int bandRows = BandRows(header);
  std::vector<Sample> band;
  // In 64 bits: a file may claim tiles as tall as the int range.
  for (std::int64_t first = 0; first < header.height; first += bandRows) {
    const auto begin = static_cast<int>(first);
    const auto end = static_cast<int>(std::min<std::int64_t>(header.height, first + bandRows));
    // The last band may be shorter: 150 rows in bands of 64 are read as 64, 64 and 22.
    band.resize(rowSamples * static_cast<std::size_t>(end - begin));
    if (!ReadBand(in, begin, end, roles, type, band.data())) {
      throw FileError("cannot read '" + path + "': " + FirstLine(in.geterror()));
    }
    // Only float bands can need this, because ReadLayer sends every premultiplied file through
    // float.
    if constexpr (std::is_same_v<Sample, float>) {
      if (premultiplied) Unpremultiply(band, roles);
    }
    FillBandAtDepth(band.data(), begin, end - begin, header, roles, geometry, downsample, world);
  }
  // Readers that make do with a damaged file (a JPEG cut short) say so only
  // here.
  if (in.has_error()) throw FileError("cannot read '" + path + "': " + FirstLine(in.geterror()));
}

std::string Pixels(std::int64_t width, std::int64_t height) {
  return std::to_string(width) + "x" + std::to_string(height);
}

// Every size the reading allocates, checked against the stated limit first.
void CheckSizes(const OIIO::ImageSpec& header, const LayerGeometry& geometry,
                const std::string& path) {
  constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
  // Added in 64 bits, as the sum itself may not fit an int: 2147483000 + 1000 is past 2147483647.
  // ReadBand later adds the same numbers as ints.
  if (std::int64_t{header.x} + header.width > kIntMax ||
      std::int64_t{header.y} + header.height > kIntMax) {
    throw FileError("cannot read '" + path + "': its data window lies beyond the int range");
  }
  const auto TooLarge = [&](const std::string& what, std::int64_t width, std::int64_t height) {
    throw FileError("cannot read '" + path + "': its " + what + " of " + Pixels(width, height) +
                    " pixels exceeds the " + std::to_string(kMaxImagePixels) +
                    " pixels (16384x16384) the command reads");
  };
  if (std::int64_t{header.width} * header.height > kMaxImagePixels) {
    TooLarge("image", header.width, header.height);
  }
  // The display window is checked apart from the data, since a file of a few pixels may declare a
  // vast one and the layer is made from it.
  if (geometry.FullWidth() * geometry.FullHeight() > kMaxImagePixels ||
      geometry.FullWidth() > kIntMax || geometry.FullHeight() > kIntMax) {
    TooLarge("display window", geometry.FullWidth(), geometry.FullHeight());
  }
  // A small image may still declare huge tiles.
  if (IsTiled(header) && std::int64_t{header.tile_width} * header.tile_height > kMaxImagePixels) {
    TooLarge("tiles", header.tile_width, header.tile_height);
  }
}

// Whether the file holds a second image, asked without counting them all:
// for a movie each seek decodes a frame.
bool HoldsMoreThanOne(OIIO::ImageInput& in) {
  // Images count from 0, so a second one exists if the seek to 1 succeeds. The reader may then
  // stand on that image, and the caller has to go back to 0.
  const bool more = in.seek_subimage(1, 0);
  // The seek past the last image leaves an error that is no fault of the file.
  in.geterror();
  return more;
}

// No value is returned when the file states no usable ratio. For orientations 5 to 8 the ratio is
// inverted, so 2 becomes 0.5.
std::optional<double> PixelAspectOf(const OIIO::ImageSpec& header, const LayerGeometry& geometry) {
  const float aspect = header.get_float_attribute("PixelAspectRatio", 0.0f);
  // Written as a negation so that a NaN, for which every comparison is false, is turned away too.
  if (!(aspect > 0.0f) || !std::isfinite(aspect)) return std::nullopt;
  // Turned a quarter, the pixels are as wide as they were tall.
  return geometry.Orientation() >= 5 ? 1.0 / aspect : aspect;
}

}  // namespace

// The image library says no more than that it could not open a file, so
// the system is asked why.
void CheckReadable(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) {
    // Other failures of stat, such as a folder that may not be searched, fall through to the open
    // below, which gives the system's reason.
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
  // Opened only to learn whether it can be, and closed again at once. O_NONBLOCK keeps the call
  // from waiting should the path be a FIFO by now.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    std::string reason = std::generic_category().message(errno);
    if (!reason.empty()) {
      // The message follows a colon, so "Permission denied" becomes "permission denied". The cast
      // matters because tolower is undefined for negative values.
      reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    throw FileError("cannot read '" + path + "': " + reason);
  }
  close(fd);
}

Layer ReadLayer(const std::string& path, std::optional<sim::Depth> depth, int downsample) {
  CheckReadable(path);
  // Asked before the image library opens the file, so that a header with a problem never reaches
  // it.
  if (const std::optional<std::string> problem = UnsafeHeader(path)) {
    throw FileError("cannot read '" + path + "': " + *problem);
  }
  // Held until the function returns, so it spans the opening, the seeks and all the reading.
  const QuietStderr quiet;
  OIIO::ImageSpec config;
  // The file's own values: no premultiplying on the way in.
  config.attribute("oiio:UnassociatedAlpha", 1);
  std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path, &config);
  if (!in) throw FileError("cannot read '" + path + "': " + FirstLine(OIIO::geterror()));
  Layer layer;
  const bool several = HoldsMoreThanOne(*in);
  // Undoes the seek HoldsMoreThanOne made.
  if (in->current_subimage() != 0 && !in->seek_subimage(0, 0)) {
    throw FileError("cannot read '" + path + "': " + FirstLine(in->geterror()));
  }
  // Taken after the seek, since the reader's header is that of the image it stands on.
  const OIIO::ImageSpec& header = HeaderOf(*in);
  if (several) {
    const std::string name = header.get_string_attribute("oiio:subimagename");
    layer.notes.push_back("'" + path +
                          "' holds more than one image (parts, pages or frames): the layer is "
                          "the first" +
                          (name.empty() ? "" : ", '" + name + "'"));
  }
  // Turned away before the geometry and the band sizes are computed from these numbers.
  if (header.width <= 0 || header.height <= 0 || header.nchannels <= 0) {
    throw FileError("cannot read '" + path + "': the image is empty");
  }
  const LayerGeometry geometry(header, downsample);
  CheckSizes(header, geometry, path);
  if (geometry.CropsData()) {
    layer.notes.push_back("'" + path +
                          "' has pixels outside its display window: the layer is the display "
                          "window, so they are left out");
  }
  const ChannelRoles roles = RolesOf(header);
  const bool premultiplied = IsPremultiplied(*in, roles);

  layer.fullWidth = static_cast<A_long>(geometry.FullWidth());
  layer.fullHeight = static_cast<A_long>(geometry.FullHeight());
  // Where the file declares no display window, the corner of the data window is used.
  layer.displayX = header.full_width > 0 ? header.full_x : header.x;
  layer.displayY = header.full_height > 0 ? header.full_y : header.y;
  layer.fileDepth = DepthOfFormat(header.format);
  layer.pixelAspect = PixelAspectOf(header, geometry);
  // The world takes the depth asked for while fileDepth keeps the file's: a 16-bit file read at 8
  // bits has a k8 world and a fileDepth of k16.
  layer.world = std::make_unique<sim::World>(static_cast<A_long>(geometry.LayerWidth()),
                                             static_cast<A_long>(geometry.LayerHeight()),
                                             depth.value_or(layer.fileDepth));
  // Integer samples are read as they are stored unless alpha has to be divided out. An 8-bit TIFF
  // with premultiplied alpha therefore takes the float branch below, though its fileDepth stays
  // k8.
  if (layer.fileDepth == sim::Depth::k8 && !premultiplied) {
    ReadInto<std::uint8_t>(*in, roles, TypeDesc::UINT8, false, geometry, downsample, *layer.world,
                           path);
  } else if (layer.fileDepth == sim::Depth::k16 && !premultiplied) {
    ReadInto<std::uint16_t>(*in, roles, TypeDesc::UINT16, false, geometry, downsample, *layer.world,
                            path);
  } else {
    ReadInto<float>(*in, roles, TypeDesc::FLOAT, premultiplied, geometry, downsample, *layer.world,
                    path);
  }
  return layer;
}

}  // namespace cli
