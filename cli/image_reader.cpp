#include "image_reader.h"

#include <OpenImageIO/imageio.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>
#include <type_traits>
#include <vector>

#include "command_error.h"
#include "image_errors.h"
#include "image_header.h"
#include "quiet_stderr.h"
#include "sample_conversion.h"

namespace cli {
namespace {

using OIIO::TypeDesc;

// Where a file's channels are: red, green, blue (all 0 for grey) and alpha
// (-1 for none); `count` channels are read.
struct ChannelMap {
  int red, green, blue, alpha, count;
};

ChannelMap MapChannels(const OIIO::ImageSpec& header) {
  const int n = header.nchannels;
  int alpha = header.alpha_channel >= 0 && header.alpha_channel < n ? header.alpha_channel : -1;
  // Grey with alpha, or RGBA, whose reader did not mark the alpha channel.
  if (alpha < 0 && (n == 2 || n == 4)) alpha = n - 1;
  ChannelMap map{0, 0, 0, alpha, 1};
  if (n >= 3 && alpha != 1 && alpha != 2) map = {0, 1, 2, alpha, 3};
  map.count = std::max(map.count, alpha + 1);
  return map;
}

bool IsPremultiplied(const OIIO::ImageInput& in, const ChannelMap& map) {
  if (map.alpha < 0) return false;
  const std::string format = in.format_name();
  if (format == "openexr") return true;
  return format == "tiff" && HeaderOf(in).get_int_attribute("oiio:UnassociatedAlpha", 0) == 0;
}

sim::Depth DepthOfFormat(TypeDesc format) {
  if (format == TypeDesc::UINT8) return sim::Depth::k8;
  if (format == TypeDesc::UINT16) return sim::Depth::k16;
  return sim::Depth::kFloat;
}

// Colour divided by alpha where alpha is not zero.
void Unpremultiply(std::vector<float>& samples, const ChannelMap& map) {
  for (std::size_t at = 0; at < samples.size(); at += map.count) {
    const float alpha = samples[at + map.alpha];
    if (alpha == 0.0f) continue;
    for (const int c : {map.red, map.green, map.blue}) samples[at + c] /= alpha;
  }
}

// Layer row `row` from file samples of one row.
template <typename Pixel, typename Sample>
void FillRow(const Sample* fileRow, const ChannelMap& map, int downsample, sim::World& world,
             A_long row) {
  using Channel = decltype(Pixel::alpha);
  PF_EffectWorld* w = world.get();
  auto* out = reinterpret_cast<Pixel*>(reinterpret_cast<char*>(w->data) +
                                       static_cast<std::ptrdiff_t>(row) * w->rowbytes);
  for (A_long x = 0; x < w->width; ++x) {
    const Sample* in = fileRow + static_cast<std::size_t>(x) * downsample * map.count;
    out[x].alpha = map.alpha < 0 ? OpaqueAlpha<Channel>() : FileToWorld<Channel>(in[map.alpha]);
    out[x].red = FileToWorld<Channel>(in[map.red]);
    out[x].green = FileToWorld<Channel>(in[map.green]);
    out[x].blue = FileToWorld<Channel>(in[map.blue]);
  }
}

template <typename Sample>
void FillRowAtDepth(const Sample* fileRow, const ChannelMap& map, int downsample, sim::World& world,
                    A_long row) {
  switch (world.depth()) {
    case sim::Depth::k8:
      return FillRow<PF_Pixel>(fileRow, map, downsample, world, row);
    case sim::Depth::k16:
      return FillRow<PF_Pixel16>(fileRow, map, downsample, world, row);
    case sim::Depth::kFloat:
      return FillRow<PF_PixelFloat>(fileRow, map, downsample, world, row);
  }
}

bool IsTiled(const OIIO::ImageSpec& header) {
  return header.tile_width > 0 && header.tile_height > 0;
}

// Rows of a band: whole tile rows for a tiled file, else a few dozen rows.
int BandRows(const OIIO::ImageSpec& header) {
  constexpr int kRows = 64;
  if (!IsTiled(header)) return kRows;
  return header.tile_height * std::max(1, kRows / header.tile_height);
}

// Rows [begin, end) of the data window, `map.count` channels of each pixel.
bool ReadBand(OIIO::ImageInput& in, int begin, int end, const ChannelMap& map, TypeDesc type,
              void* data) {
  const OIIO::ImageSpec& header = HeaderOf(in);
  if (IsTiled(header)) {
    return in.read_tiles(0, 0, header.x, header.x + header.width, header.y + begin, header.y + end,
                         header.z, header.z + 1, 0, map.count, type, data);
  }
  return in.read_scanlines(0, 0, header.y + begin, header.y + end, header.z, 0, map.count, type,
                           data);
}

// The file read band by band into the layer, so that the file's samples are
// never held whole beside it; at 1/downsample resolution only every
// downsample-th row and column is kept.
template <typename Sample>
void ReadInto(OIIO::ImageInput& in, const ChannelMap& map, TypeDesc type, bool premultiplied,
              int downsample, sim::World& world, const std::string& path) {
  const OIIO::ImageSpec& header = HeaderOf(in);
  const std::size_t rowSamples = static_cast<std::size_t>(header.width) * map.count;
  const int bandRows = BandRows(header);
  std::vector<Sample> band(rowSamples * static_cast<std::size_t>(bandRows));
  // In 64 bits: a file may claim tiles as tall as the int range.
  for (std::int64_t first = 0; first < header.height; first += bandRows) {
    const auto begin = static_cast<int>(first);
    const auto end = static_cast<int>(std::min<std::int64_t>(header.height, first + bandRows));
    band.resize(rowSamples * static_cast<std::size_t>(end - begin));
    if (!ReadBand(in, begin, end, map, type, band.data())) {
      throw FileError("cannot read '" + path + "': " + FirstLine(in.geterror()));
    }
    if constexpr (std::is_same_v<Sample, float>) {
      if (premultiplied) Unpremultiply(band, map);
    }
    for (int y = begin + (downsample - begin % downsample) % downsample; y < end; y += downsample) {
      FillRowAtDepth(band.data() + static_cast<std::size_t>(y - begin) * rowSamples, map,
                     downsample, world, y / downsample);
    }
  }
}

A_long ScaledSize(int size, int downsample) { return (size + downsample - 1) / downsample; }

}  // namespace

// The image library says no more than that it could not open a file, so
// the system is asked why.
void CheckReadable(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) throw FileError("cannot read '" + path + "': no such file");
  if (std::filesystem::is_directory(status)) {
    throw FileError("cannot read '" + path + "': it is a directory");
  }
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::string reason = std::generic_category().message(errno);
    if (!reason.empty()) {
      reason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(reason[0])));
    }
    throw FileError("cannot read '" + path + "': " + reason);
  }
  close(fd);
}

Layer ReadLayer(const std::string& path, std::optional<sim::Depth> depth, int downsample) {
  CheckReadable(path);
  const QuietStderr quiet;
  OIIO::ImageSpec config;
  // The file's own values: no premultiplying on the way in.
  config.attribute("oiio:UnassociatedAlpha", 1);
  std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path, &config);
  if (!in) throw FileError("cannot read '" + path + "': " + FirstLine(OIIO::geterror()));
  const OIIO::ImageSpec& header = HeaderOf(*in);
  if (header.width <= 0 || header.height <= 0 || header.nchannels <= 0) {
    throw FileError("cannot read '" + path + "': the image is empty");
  }
  // Rows and columns are addressed as ints from the data window's corner.
  constexpr std::int64_t kIntMax = std::numeric_limits<int>::max();
  if (std::int64_t{header.x} + header.width > kIntMax ||
      std::int64_t{header.y} + header.height > kIntMax) {
    throw FileError("cannot read '" + path + "': its data window lies beyond the int range");
  }
  const ChannelMap map = MapChannels(header);
  const bool premultiplied = IsPremultiplied(*in, map);

  Layer layer;
  layer.fullWidth = header.width;
  layer.fullHeight = header.height;
  layer.fileDepth = DepthOfFormat(header.format);
  layer.world = std::make_unique<sim::World>(ScaledSize(header.width, downsample),
                                             ScaledSize(header.height, downsample),
                                             depth.value_or(layer.fileDepth));
  if (layer.fileDepth == sim::Depth::k8 && !premultiplied) {
    ReadInto<std::uint8_t>(*in, map, TypeDesc::UINT8, false, downsample, *layer.world, path);
  } else if (layer.fileDepth == sim::Depth::k16 && !premultiplied) {
    ReadInto<std::uint16_t>(*in, map, TypeDesc::UINT16, false, downsample, *layer.world, path);
  } else {
    ReadInto<float>(*in, map, TypeDesc::FLOAT, premultiplied, downsample, *layer.world, path);
  }
  return layer;
}

}  // namespace cli
