#include "image_writer.h"

#include <OpenImageIO/imageio.h>

#include <cstdint>
#include <filesystem>
#include <vector>

#include "command_error.h"
#include "image_errors.h"
#include "quiet_stderr.h"
#include "replace_file.h"
#include "sample_conversion.h"

namespace cli {
namespace {

using OIIO::TypeDesc;

std::unique_ptr<OIIO::ImageOutput> CreateOutput(const std::string& path) {
  std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
  if (!out) throw FileError("cannot write '" + path + "': no image format for this file name");
  return out;
}

bool IsPremultipliedFormat(const OIIO::ImageOutput& out) {
  return std::string(out.format_name()) == "openexr";
}

// The sample type asked of the format. Writers quietly narrow what they
// cannot hold, so the two formats that would lose bits are asked for what
// they keep: EXR turns integers into half, PNG turns float into 8 bits.
TypeDesc PreferredType(const OIIO::ImageOutput& out, sim::Depth depth) {
  const std::string format = out.format_name();
  if (format == "openexr") return TypeDesc::FLOAT;
  switch (depth) {
    case sim::Depth::k8:
      return TypeDesc::UINT8;
    case sim::Depth::k16:
      return TypeDesc::UINT16;
    case sim::Depth::kFloat:
      return format == "png" ? TypeDesc::UINT16 : TypeDesc::FLOAT;
  }
  return TypeDesc::FLOAT;
}

template <typename Sample, typename Pixel>
std::vector<Sample> FileSamples(const sim::World& world, int channels) {
  const PF_EffectWorld* w = world.get();
  std::vector<Sample> samples(static_cast<std::size_t>(w->width) *
                              static_cast<std::size_t>(w->height) * channels);
  Sample* out = samples.data();
  for (A_long y = 0; y < w->height; ++y) {
    const auto* row = reinterpret_cast<const Pixel*>(reinterpret_cast<const char*>(w->data) +
                                                     static_cast<std::ptrdiff_t>(y) * w->rowbytes);
    for (A_long x = 0; x < w->width; ++x) {
      *out++ = WorldToFile<Sample>(row[x].red);
      *out++ = WorldToFile<Sample>(row[x].green);
      *out++ = WorldToFile<Sample>(row[x].blue);
      if (channels == 4) *out++ = WorldToFile<Sample>(row[x].alpha);
    }
  }
  return samples;
}

template <typename Sample>
std::vector<Sample> FileSamplesOf(const sim::World& world, int channels) {
  switch (world.depth()) {
    case sim::Depth::k8:
      return FileSamples<Sample, PF_Pixel>(world, channels);
    case sim::Depth::k16:
      return FileSamples<Sample, PF_Pixel16>(world, channels);
    case sim::Depth::kFloat:
      return FileSamples<Sample, PF_PixelFloat>(world, channels);
  }
  return {};
}

void Premultiply(std::vector<float>& samples) {
  for (std::size_t at = 0; at < samples.size(); at += 4) {
    for (std::size_t c = 0; c < 3; ++c) samples[at + c] *= samples[at + 3];
  }
}

OIIO::ImageSpec HeaderFor(const OIIO::ImageOutput& out, const sim::World& world,
                          const Placement& placement) {
  const int channels = out.supports("alpha") ? 4 : 3;
  OIIO::ImageSpec header(world.width(), world.height(), channels,
                         PreferredType(out, world.depth()));
  if (channels == 4) header.alpha_channel = 3;
  if (!IsPremultipliedFormat(out)) header.attribute("oiio:UnassociatedAlpha", 1);
  header.attribute("PixelAspectRatio", placement.pixelAspect);
  if (out.supports("displaywindow") && out.supports("origin")) {
    header.x = placement.originX;
    header.y = placement.originY;
    header.full_x = 0;
    header.full_y = 0;
    header.full_width = placement.layerWidth;
    header.full_height = placement.layerHeight;
  }
  return header;
}

// Samples of the type the writer took, converted here so that no value
// passes through a conversion of the library; a type this command does not
// convert to goes as float and the writer narrows it.
bool WriteSamples(OIIO::ImageOutput& out, const sim::World& world, bool premultiply) {
  const TypeDesc type = out.spec().format;
  const int channels = out.spec().nchannels;
  if (type == TypeDesc::UINT8) {
    return out.write_image(type, FileSamplesOf<std::uint8_t>(world, channels).data());
  }
  if (type == TypeDesc::UINT16) {
    return out.write_image(type, FileSamplesOf<std::uint16_t>(world, channels).data());
  }
  std::vector<float> samples = FileSamplesOf<float>(world, channels);
  if (premultiply && channels == 4) Premultiply(samples);
  return out.write_image(TypeDesc::FLOAT, samples.data());
}

}  // namespace

void WriteImage(const std::string& path, const sim::World& world, const Placement& placement) {
  // Declared first so that the writer has closed the file before it is removed.
  PendingFile file(path);
  std::unique_ptr<OIIO::ImageOutput> out = CreateOutput(path);
  const QuietStderr quiet;
  const OIIO::ImageSpec header = HeaderFor(*out, world, placement);
  const bool written = out->open(file.TemporaryPath(), header) &&
                       WriteSamples(*out, world, IsPremultipliedFormat(*out)) && out->close();
  if (!written) {
    std::string error = out->geterror();
    if (error.empty()) error = OIIO::geterror();
    throw FileError("cannot write '" + path + "': " + FirstLine(error));
  }
  file.Commit();
}

void CheckWritable(const std::string& path) {
  CreateOutput(path);
  std::filesystem::path directory = std::filesystem::path(path).parent_path();
  if (directory.empty()) directory = ".";
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error)) {
    throw FileError("cannot write '" + path + "': no directory '" + directory.string() + "'");
  }
}

}  // namespace cli
