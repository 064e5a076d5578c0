#include "image_writer.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <system_error>
#include <type_traits>
#include <vector>

#include "command_error.h"
#include "image_errors.h"
#include "image_header.h"
#include "replace_file.h"
#include "rows.h"
#include "sample_conversion.h"
#include "standard_error.h"

namespace cli {
namespace {

using OIIO::TypeDesc;

std::unique_ptr<OIIO::ImageOutput> CreateOutput(const std::string& path) {
  std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
  if (!out) throw FileError("cannot write '" + path + "': no image format for this file name");
  // The library's terminal display writes escape codes to standard output.
  const std::string format = out->format_name();
  if (format == "term" || format == "null") {
    throw FileError("cannot write '" + path + "': ." + format + " names the image library's " +
                    (format == "term" ? "terminal display" : "discarding output") +
                    ", not an image file");
  }
  return out;
}

// The HEIF writer takes .avif for HEVC unless told to use AV1.
bool IsAvif(const std::string& path, const OIIO::ImageOutput& out) {
  std::string extension = std::filesystem::path(path).extension().string();
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".avif" && std::string(out.format_name()) == "heif";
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

// Rows [begin, end) of the world as file samples, in `samples`.
template <typename Sample, typename Pixel>
void FileSamples(const sim::World& world, int channels, A_long begin, A_long end,
                 std::vector<Sample>& samples) {
  const PF_EffectWorld* w = world.get();
  samples.resize(static_cast<std::size_t>(w->width) * static_cast<std::size_t>(end - begin) *
                 channels);
  Sample* out = samples.data();
  for (A_long y = begin; y < end; ++y) {
    const Pixel* row = sim::RowOf<const Pixel>(*w, y);
    for (A_long x = 0; x < w->width; ++x) {
      *out++ = WorldToFile<Sample>(row[x].red);
      *out++ = WorldToFile<Sample>(row[x].green);
      *out++ = WorldToFile<Sample>(row[x].blue);
      if (channels == 4) *out++ = WorldToFile<Sample>(row[x].alpha);
    }
  }
}

template <typename Sample>
void FileSamplesOf(const sim::World& world, int channels, A_long begin, A_long end,
                   std::vector<Sample>& samples) {
  sim::WithPixelType(world.depth(), [&](auto pixel) {
    FileSamples<Sample, typename decltype(pixel)::type>(world, channels, begin, end, samples);
  });
}

void Premultiply(std::vector<float>& samples) {
  for (std::size_t at = 0; at < samples.size(); at += 4) {
    for (std::size_t c = 0; c < 3; ++c) samples[at + c] *= samples[at + 3];
  }
}

int ClampToInt(std::int64_t value) {
  return static_cast<int>(std::clamp<std::int64_t>(value, std::numeric_limits<int>::min(),
                                                   std::numeric_limits<int>::max()));
}

OIIO::ImageSpec HeaderFor(const std::string& path, const OIIO::ImageOutput& out,
                          const sim::World& world, const Placement& placement) {
  const int channels = out.supports("alpha") ? 4 : 3;
  OIIO::ImageSpec header(world.width(), world.height(), channels,
                         PreferredType(out, world.depth()));
  if (channels == 4) header.alpha_channel = 3;
  if (!IsPremultipliedFormat(out)) header.attribute("oiio:UnassociatedAlpha", 1);
  header.attribute("PixelAspectRatio", placement.pixelAspect);
  // These writers stamp the time of writing unless given one: a fixed stamp
  // keeps one render's files identical.
  if (const std::string format = out.format_name();
      format == "tiff" || format == "openexr" || format == "rla") {
    header.attribute("DateTime", placement.dateTime);
  }
  if (IsAvif(path, out)) header.attribute("compression", "avif");
  if (out.supports("displaywindow") && out.supports("origin")) {
    // A corner a file claimed near the int range keeps the output's pixels
    // where they are, clamped rather than wrapped.
    header.x = ClampToInt(std::int64_t{placement.displayX} + placement.originX);
    header.y = ClampToInt(std::int64_t{placement.displayY} + placement.originY);
    header.full_x = placement.displayX;
    header.full_y = placement.displayY;
    header.full_width = placement.layerWidth;
    header.full_height = placement.layerHeight;
  }
  return header;
}

// Samples of the type the writer took, converted here so that no value
// passes through a conversion of the library; a type this command does not
// convert to goes as float and the writer narrows it. Converted and written
// a band of rows at a time, so that no converted copy of the whole frame is
// held beside the world. A format that stores only tiles (IFF) takes the
// whole image at once.
template <typename Sample>
bool WriteBands(OIIO::ImageOutput& out, const sim::World& world, TypeDesc type, bool premultiply) {
  const bool tiled = HeaderOf(out).tile_width > 0;
  const A_long bandRows = tiled ? world.height() : 64;
  const int channels = HeaderOf(out).nchannels;
  // The HEIF writer copies each row at its codec's row stride, which may be
  // longer than the row: the band's last row is followed by slack it may read.
  const std::size_t slack = std::string(out.format_name()) == "heif"
                                ? static_cast<std::size_t>(world.width()) * channels + 4096
                                : 0;
  std::vector<Sample> samples;
  for (A_long begin = 0; begin < world.height(); begin += bandRows) {
    const A_long end = std::min(world.height(), begin + bandRows);
    FileSamplesOf(world, channels, begin, end, samples);
    if constexpr (std::is_same_v<Sample, float>) {
      if (premultiply && channels == 4) Premultiply(samples);
    }
    samples.resize(samples.size() + slack);
    const int y = HeaderOf(out).y;
    const bool written = tiled ? out.write_image(type, samples.data())
                               : out.write_scanlines(y + begin, y + end, 0, type, samples.data());
    if (!written) return false;
  }
  return true;
}

bool WriteSamples(OIIO::ImageOutput& out, const sim::World& world, bool premultiply) {
  const TypeDesc type = HeaderOf(out).format;
  if (type == TypeDesc::UINT8) return WriteBands<std::uint8_t>(out, world, type, premultiply);
  if (type == TypeDesc::UINT16) return WriteBands<std::uint16_t>(out, world, type, premultiply);
  return WriteBands<float>(out, world, TypeDesc::FLOAT, premultiply);
}

// The temporary file as a writer's stream. Every write is reported done, so
// that no writer gives up half-way (the JPEG library ends the process on a
// refused write); the first refusal is kept for the caller to report. Not
// typed "file", so that no writer takes the C stream to write past it.
class RefusalKeepingFile final : public OIIO::Filesystem::IOFile {
 public:
  explicit RefusalKeepingFile(std::FILE* file) : IOFile(file, Write) {}

  const char* proxytype() const override { return "refusal-keeping file"; }

  // The system's error code of the first write refused, 0 for none.
  int Refusal() const { return refusal_; }

  size_t write(const void* buf, size_t size) override {
    const int64_t end = m_pos + static_cast<int64_t>(size);
    if (refusal_ == 0) Check(IOFile::write(buf, size) == size);
    m_pos = end;
    return size;
  }
  size_t pwrite(const void* buf, size_t size, int64_t offset) override {
    if (refusal_ == 0) Check(IOFile::pwrite(buf, size, offset) == size);
    return size;
  }
  // A seek or flush writes out the buffer, and may be refused too.
  bool seek(int64_t offset) override {
    const bool sought = IOFile::seek(offset);
    if (refusal_ == 0) Check(sought);
    return sought;
  }
  void flush() const override {
    IOFile::flush();
    if (refusal_ == 0) Check(true);
  }

 private:
  // The stream's error flag marks a refusal, with errno set by the call that
  // met it.
  void Check(bool done) const {
    if (!done || std::ferror(handle())) refusal_ = errno != 0 ? errno : EIO;
  }

  mutable int refusal_ = 0;
};

// For a writer that opens the file itself: every pixel reads back.
bool ReadsBackWhole(const std::string& path) {
  std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path);
  if (!in) return false;
  const OIIO::ImageSpec& header = HeaderOf(*in);
  std::vector<float> samples(header.image_pixels() * static_cast<std::size_t>(header.nchannels));
  return in->read_image(0, 0, 0, header.nchannels, TypeDesc::FLOAT, samples.data());
}

}  // namespace

void WriteImage(const std::string& path, const sim::World& world, const Placement& placement) {
  // Declared first so that the writer has closed the file before it is removed.
  PendingFile file(path);
  std::unique_ptr<RefusalKeepingFile> stream;  // outlives the writer that uses it
  std::unique_ptr<OIIO::ImageOutput> out = CreateOutput(path);
  // Writers do not all check their writes; through our own stream a full disk
  // shows. Formats that cannot take a stream are read back instead.
  if (out->supports("ioproxy")) {
    stream = std::make_unique<RefusalKeepingFile>(file.Open());
    out->set_ioproxy(stream.get());
  }
  const QuietStderr quiet;
  const OIIO::ImageSpec header = HeaderFor(path, *out, world, placement);
  const bool opened = file.Creating([&] { return out->open(file.TemporaryPath(), header); });
  const bool written =
      opened && WriteSamples(*out, world, IsPremultipliedFormat(*out)) && out->close();
  if (stream && stream->Refusal() != 0) {
    throw FileError("cannot write '" + path +
                    "': " + std::error_code(stream->Refusal(), std::generic_category()).message());
  }
  if (!written) {
    std::string error = out->geterror();
    if (error.empty()) error = OIIO::geterror();
    throw FileError("cannot write '" + path + "': " + FirstLine(error));
  }
  out.reset();
  // Some writers report success for a format they cannot write.
  if (stream && stream->size() == 0) {
    throw FileError("cannot write '" + path + "': the image library wrote nothing for this format");
  }
  if (!stream && !ReadsBackWhole(file.TemporaryPath())) {
    throw FileError("cannot write '" + path + "': the file does not read back whole (disk full?)");
  }
  file.Commit();
}

std::vector<unsigned char> EncodeImage(const std::string& name, const sim::World& world,
                                       const Placement& placement) {
  std::unique_ptr<OIIO::ImageOutput> out = CreateOutput(name);
  if (!out->supports("ioproxy")) {
    throw FileError("cannot encode '" + name + "': the format writes only to files");
  }
  OIIO::Filesystem::IOVecOutput memory;
  out->set_ioproxy(&memory);
  const QuietStderr quiet;
  const OIIO::ImageSpec header = HeaderFor(name, *out, world, placement);
  if (!out->open(name, header) || !WriteSamples(*out, world, IsPremultipliedFormat(*out)) ||
      !out->close()) {
    throw FileError("cannot encode '" + name + "': " + FirstLine(out->geterror()));
  }
  out.reset();
  return std::move(memory.buffer());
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
