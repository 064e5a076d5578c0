#include "image_writer.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <system_error>
#include <type_traits>
#include <vector>

#include "byte_sinks.h"
#include "command_error.h"
#include "image_errors.h"
#include "replace_file.h"
#include "rows.h"
#include "sample_conversion.h"
#include "standard_error.h"
#include "world_samples.h"

namespace cli {
namespace {

std::unique_ptr<ImageFileWriter> WriterFor(const std::string& path, ImageLibrary library) {
  WriterResult out = ImageWriterFor(path, library);
  if (!out) throw FileError("cannot write '" + path + "': " + out.Error());
  return std::move(*out);
}

// Rows [begin, end) of the world as file samples, in `samples`; without
// alpha, the pixels over the backdrop.
template <typename Sample, typename Pixel>
void FileSamples(const sim::World& world, int channels, const Backdrop& backdrop, A_long begin,
                 A_long end, std::vector<Sample>& samples) {
  const PF_EffectWorld* w = world.get();
  samples.resize(static_cast<std::size_t>(w->width) * static_cast<std::size_t>(end - begin) *
                 channels);
  std::vector<Pixel> flattened(channels == 4 ? 0 : static_cast<std::size_t>(w->width));
  Sample* out = samples.data();
  for (A_long y = begin; y < end; ++y) {
    const Pixel* row = sim::RowOf<const Pixel>(*w, y);
    if (channels != 4) {
      FlattenRow(row, w->width, backdrop, flattened.data());
      row = flattened.data();
    }
    for (A_long x = 0; x < w->width; ++x) {
      *out++ = WorldToFile<Sample>(row[x].red);
      *out++ = WorldToFile<Sample>(row[x].green);
      *out++ = WorldToFile<Sample>(row[x].blue);
      if (channels == 4) *out++ = WorldToFile<Sample>(row[x].alpha);
    }
  }
}

template <typename Sample>
void FileSamplesOf(const sim::World& world, int channels, const Backdrop& backdrop, A_long begin,
                   A_long end, std::vector<Sample>& samples) {
  sim::WithPixelType(world.depth(), [&](auto pixel) {
    FileSamples<Sample, typename decltype(pixel)::type>(world, channels, backdrop, begin, end,
                                                        samples);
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

OutputHeader HeaderFor(const OutputLayout& layout, const sim::World& world,
                       const Placement& placement, const WriteOptions& options) {
  OutputHeader header;
  header.width = world.width();
  header.height = world.height();
  header.sampleType = layout.sampleType;
  header.pixelAspect = placement.pixelAspect;
  header.dateTime = placement.dateTime;
  header.compression = options.compression;
  header.halfFloat = placement.halfFloat && world.depth() == sim::Depth::kFloat;
  if (layout.displayWindow) {
    // A corner a file claimed near the int range keeps the output's pixels
    // where they are, clamped rather than wrapped.
    header.x = ClampToInt(std::int64_t{placement.displayX} + placement.originX);
    header.y = ClampToInt(std::int64_t{placement.displayY} + placement.originY);
    header.fullX = placement.displayX;
    header.fullY = placement.displayY;
    header.fullWidth = placement.layerWidth;
    header.fullHeight = placement.layerHeight;
  }
  return header;
}

// The world's samples in the type the writer took, converted here so that no
// value passes through a conversion of a library. Converted and written a
// band of rows at a time, so that no converted copy of the whole frame is
// held beside the world.
template <typename Sample>
bool WriteBands(ImageFileWriter& out, const OutputLayout& layout, const Backdrop& backdrop,
                const sim::World& world) {
  const A_long bandRows = layout.wholeImage ? world.height() : 64;
  std::vector<Sample> samples;
  for (A_long begin = 0; begin < world.height(); begin += bandRows) {
    const A_long end = std::min(world.height(), begin + bandRows);
    FileSamplesOf(world, layout.channels, backdrop, begin, end, samples);
    if constexpr (std::is_same_v<Sample, float>) {
      if (layout.premultiplied && layout.channels == 4) Premultiply(samples);
    }
    if (!out.WriteRows(begin, end, samples.data())) return false;
  }
  return true;
}

bool WriteSamples(ImageFileWriter& out, const OutputLayout& layout, SampleType taken,
                  const Backdrop& backdrop, const sim::World& world) {
  switch (taken) {
    case SampleType::k8:
      return WriteBands<std::uint8_t>(out, layout, backdrop, world);
    case SampleType::k16:
      return WriteBands<std::uint16_t>(out, layout, backdrop, world);
    case SampleType::kFloat:
      return WriteBands<float>(out, layout, backdrop, world);
  }
  return false;
}

// Opens, writes and closes; false with the writer's error on failure.
bool Encode(ImageFileWriter& out, const std::string& path, ByteSink* sink, const sim::World& world,
            const Placement& placement, const WriteOptions& options, PendingFile* file) {
  const OutputLayout layout = out.Layout(SampleTypeOf(world.depth()));
  const OutputHeader header = HeaderFor(layout, world, placement, options);
  const auto open = [&] { return out.Open(path, sink, header); };
  const bool opened = file ? file->Creating(open) : open();
  return opened &&
         WriteSamples(out, layout, out.TakenSamples(header.sampleType), options.background,
                      world) &&
         out.Close();
}

// For a writer that opens the file itself, which no sink can stand in for:
// OpenImageIO's FITS, HEIF, ICO, RLA, SGI and zfile writers take no IOProxy
// and do not all check their writes, so every pixel is read back.
bool ReadsBackWhole(const std::string& path) {
  const ReaderResult in = OpenImageFile(path, ImageLibrary::kOpenImageIO);
  if (!in) return false;
  const ImageHeader& header = in->Header();
  const int band = BandRows(header);
  std::vector<float> samples(static_cast<std::size_t>(header.width) * header.channels * band);
  for (int begin = 0; begin < header.height; begin += band) {
    if (!in->ReadRows(begin, std::min(header.height, begin + band), header.channels,
                      SampleType::kFloat, samples.data())) {
      return false;
    }
  }
  return in->Finish();
}

}  // namespace

std::unique_ptr<PendingFile> WriteTemporaryImage(const std::string& path, const sim::World& world,
                                                 const Placement& placement,
                                                 const WriteOptions& options) {
  // Declared first so that the writer has closed the file before it is removed.
  auto pending = std::make_unique<PendingFile>(path);
  PendingFile& file = *pending;
  std::unique_ptr<FileSink> sink;  // outlives the writer that uses it
  std::unique_ptr<ImageFileWriter> out = WriterFor(path, options.library);
  // Writers do not all check their writes; through our own stream a full disk
  // shows. Formats that cannot take a stream are read back instead.
  if (out->Streams()) sink = std::make_unique<FileSink>(file.Open());
  const QuietStderr quiet;
  const bool written =
      Encode(*out, file.TemporaryPath(), sink.get(), world, placement, options, &file);
  // The sink's word first: a refused write is why the writer failed, if it did.
  if (sink && !sink->Flush()) throw FileError("cannot write '" + path + "': " + sink->Error());
  if (!written) throw FileError("cannot write '" + path + "': " + FirstLine(out->Error()));
  out.reset();
  // Some writers report success for a format they cannot write.
  if (sink && sink->Size() == 0) {
    throw FileError("cannot write '" + path + "': the image library wrote nothing for this format");
  }
  if (!sink && !ReadsBackWhole(file.TemporaryPath())) {
    throw FileError("cannot write '" + path + "': the file does not read back whole (disk full?)");
  }
  // The sync and the close: the last refusals a full disk can make.
  file.Finish();
  return pending;
}

void WriteImage(const std::string& path, const sim::World& world, const Placement& placement,
                const WriteOptions& options) {
  WriteTemporaryImage(path, world, placement, options)->Commit();
}

std::vector<unsigned char> EncodeImage(const std::string& name, const sim::World& world,
                                       const Placement& placement, const WriteOptions& options) {
  std::unique_ptr<ImageFileWriter> out = WriterFor(name, options.library);
  if (!out->Streams()) {
    throw FileError("cannot encode '" + name + "': the format writes only to files");
  }
  MemorySink memory;
  const QuietStderr quiet;
  if (!Encode(*out, name, &memory, world, placement, options, nullptr)) {
    throw FileError("cannot encode '" + name + "': " + FirstLine(out->Error()));
  }
  return std::move(memory.Bytes());
}

bool TakesHalfFloats(const std::string& path, const WriteOptions& options) {
  return WriterFor(path, options.library)->TakesHalfFloats();
}

bool KeepsAlpha(const std::string& path, sim::Depth depth, const WriteOptions& options) {
  return WriterFor(path, options.library)->Layout(SampleTypeOf(depth)).channels == 4;
}

void CheckWritable(const std::string& path, const WriteOptions& options) {
  const std::unique_ptr<ImageFileWriter> out = WriterFor(path, options.library);
  if (options.compression) {
    const std::optional<std::pair<int, int>> levels = out->CompressionLevels();
    if (!levels) {
      throw UsageError("--compression: " + out->FormatName() + " files ('" + path +
                       "') have no compression levels");
    }
    if (*options.compression < levels->first || *options.compression > levels->second) {
      throw UsageError("--compression: " + out->FormatName() + " files take levels " +
                       std::to_string(levels->first) + " to " + std::to_string(levels->second) +
                       ", not " + std::to_string(*options.compression));
    }
  }
  std::filesystem::path directory = std::filesystem::path(path).parent_path();
  if (directory.empty()) directory = ".";
  std::error_code error;
  if (!std::filesystem::is_directory(directory, error)) {
    throw FileError("cannot write '" + path + "': no directory '" + directory.string() + "'");
  }
}

}  // namespace cli
