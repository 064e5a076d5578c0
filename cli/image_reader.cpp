#include "image_reader.h"

#include <OpenImageIO/imageio.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "command_error.h"
#include "image_errors.h"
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
  return format == "tiff" && in.spec().get_int_attribute("oiio:UnassociatedAlpha", 0) == 0;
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

template <typename Pixel, typename Sample>
void FillWorld(const std::vector<Sample>& samples, A_long fileWidth, const ChannelMap& map,
               int downsample, sim::World& world) {
  using Channel = decltype(Pixel::alpha);
  PF_EffectWorld* w = world.get();
  for (A_long y = 0; y < w->height; ++y) {
    auto* row = reinterpret_cast<Pixel*>(reinterpret_cast<char*>(w->data) +
                                         static_cast<std::ptrdiff_t>(y) * w->rowbytes);
    const Sample* fileRow = samples.data() + static_cast<std::size_t>(y) * downsample *
                                                 static_cast<std::size_t>(fileWidth) * map.count;
    for (A_long x = 0; x < w->width; ++x) {
      const Sample* in = fileRow + static_cast<std::size_t>(x) * downsample * map.count;
      row[x].alpha = map.alpha < 0 ? OpaqueAlpha<Channel>() : FileToWorld<Channel>(in[map.alpha]);
      row[x].red = FileToWorld<Channel>(in[map.red]);
      row[x].green = FileToWorld<Channel>(in[map.green]);
      row[x].blue = FileToWorld<Channel>(in[map.blue]);
    }
  }
}

template <typename Sample>
void ConvertInto(const std::vector<Sample>& samples, A_long fileWidth, const ChannelMap& map,
                 int downsample, sim::World& world) {
  switch (world.depth()) {
    case sim::Depth::k8:
      return FillWorld<PF_Pixel>(samples, fileWidth, map, downsample, world);
    case sim::Depth::k16:
      return FillWorld<PF_Pixel16>(samples, fileWidth, map, downsample, world);
    case sim::Depth::kFloat:
      return FillWorld<PF_PixelFloat>(samples, fileWidth, map, downsample, world);
  }
}

template <typename Sample>
std::vector<Sample> ReadSamples(OIIO::ImageInput& in, const ChannelMap& map, TypeDesc type,
                                const std::string& path) {
  const OIIO::ImageSpec& header = in.spec();
  std::vector<Sample> samples(static_cast<std::size_t>(header.width) *
                              static_cast<std::size_t>(header.height) * map.count);
  if (!in.read_image(0, 0, 0, map.count, type, samples.data())) {
    throw FileError("cannot read '" + path + "': " + FirstLine(in.geterror()));
  }
  return samples;
}

A_long ScaledSize(int size, int downsample) { return (size + downsample - 1) / downsample; }

void CheckExists(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (!std::filesystem::exists(status)) throw FileError("cannot read '" + path + "': no such file");
  if (std::filesystem::is_directory(status)) {
    throw FileError("cannot read '" + path + "': it is a directory");
  }
}

}  // namespace

Layer ReadLayer(const std::string& path, std::optional<sim::Depth> depth, int downsample) {
  CheckExists(path);
  const QuietStderr quiet;
  OIIO::ImageSpec config;
  // The file's own values: no premultiplying on the way in.
  config.attribute("oiio:UnassociatedAlpha", 1);
  std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path, &config);
  if (!in) throw FileError("cannot read '" + path + "': " + FirstLine(OIIO::geterror()));
  const OIIO::ImageSpec& header = in->spec();
  if (header.width <= 0 || header.height <= 0 || header.nchannels <= 0) {
    throw FileError("cannot read '" + path + "': the image is empty");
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
    ConvertInto(ReadSamples<std::uint8_t>(*in, map, TypeDesc::UINT8, path), header.width, map,
                downsample, *layer.world);
  } else if (layer.fileDepth == sim::Depth::k16 && !premultiplied) {
    ConvertInto(ReadSamples<std::uint16_t>(*in, map, TypeDesc::UINT16, path), header.width, map,
                downsample, *layer.world);
  } else {
    std::vector<float> samples = ReadSamples<float>(*in, map, TypeDesc::FLOAT, path);
    if (premultiplied) Unpremultiply(samples, map);
    ConvertInto(samples, header.width, map, downsample, *layer.world);
  }
  return layer;
}

}  // namespace cli
