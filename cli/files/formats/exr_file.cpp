#include "formats/exr_file.h"

#include <Imath/ImathBox.h>
#include <Imath/half.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfIntAttribute.h>
#include <OpenEXR/ImfOutputFile.h>
#include <OpenEXR/ImfPartType.h>
#include <OpenEXR/ImfStandardAttributes.h>
#include <OpenEXR/ImfStdIO.h>
#include <OpenEXR/ImfStringAttribute.h>
#include <OpenEXR/ImfTiledInputFile.h>
#include <OpenEXR/ImfVersion.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "formats/chunk_limits.h"
#include "formats/exr_names.h"
#include "formats/exr_threads.h"

namespace cli {
namespace {

int LittleEndianWord(const unsigned char* bytes) {
  return static_cast<int>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                          static_cast<std::uint32_t>(bytes[3]) << 24);
}

int Extent(int min, int max) {
  return static_cast<int>(std::int64_t{max} - min + 1);  // the header's check bounds both
}

// UINT samples are presented as float by their share of the type's range,
// multiplied in float as OpenImageIO does.
void UintsToFloats(float* samples, std::size_t pixels, int channels, int channel) {
  for (std::size_t p = 0; p < pixels; ++p) {
    float& sample = samples[p * channels + channel];
    std::uint32_t value;
    std::memcpy(&value, &sample, sizeof value);
    sample = static_cast<float>(value) * (1.0f / 4294967295.0f);
  }
}

// Each block in flight holds its pixels uncompressed: a file of huge blocks
// is read or written on fewer threads, so that a hostile one cannot claim
// memory many times over.
int ThreadsFor(std::uint64_t blockBytes) {
  constexpr std::uint64_t kBudget = std::uint64_t{1} << 30;
  const std::uint64_t fit = kBudget / std::max<std::uint64_t>(1, blockBytes);
  return static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(ExrThreads()), fit));
}

// The rows of a block of a scanline file, by its compression.
std::uint64_t LinesPerBlock(Imf::Compression compression) {
  switch (compression) {
    case Imf::ZIP_COMPRESSION:
    case Imf::PXR24_COMPRESSION:
      return 16;
    case Imf::PIZ_COMPRESSION:
    case Imf::B44_COMPRESSION:
    case Imf::B44A_COMPRESSION:
    case Imf::DWAA_COMPRESSION:
      return 32;
    case Imf::DWAB_COMPRESSION:
      return 256;
    default:
      return 1;
  }
}

struct ExrChannel {
  std::string name;
  Imf::PixelType type;
};

enum class Opening { kOpened, kDeclined, kFailed };

// The header is read when the file opens; the library's reader, which sizes
// its tables by the data window, is made only at the first band, once the
// caller has checked that window.
class ExrReader final : public ImageFileReader {
 public:
  Opening Start(const std::string& path) {
    file_.open(path, std::ios::binary);
    unsigned char start[8] = {};
    file_.read(reinterpret_cast<char*>(start), sizeof start);
    if (file_.gcount() < 4 || LittleEndianWord(start) != Imf::MAGIC) return Opening::kDeclined;
    int version = LittleEndianWord(start + 4);
    if (file_.gcount() < static_cast<std::streamsize>(sizeof start)) {
      return Failed("the file ends within its version field");
    }
    // Deep data and files of several parts are left to the other library.
    if (Imf::isNonImage(version) || Imf::isMultiPart(version)) return Opening::kDeclined;
    if (Imf::getVersion(version) != Imf::EXR_VERSION) {
      return Failed("cannot read version " + std::to_string(Imf::getVersion(version)) +
                    " image files");
    }
    if (!Imf::supportsFlags(Imf::getFlags(version))) {
      return Failed("the file's version field has flags this library does not know");
    }
    tiled_ = Imf::isTiled(version);
    try {
      stream_ = std::make_unique<Imf::StdIFStream>(file_, path.c_str());
      exr_.readFrom(*stream_, version);
      exr_.sanityCheck(tiled_);
    } catch (const std::exception& e) {
      return Failed(e.what());
    }
    if (!Describe()) return Opening::kDeclined;
    std::error_code error;
    const std::uintmax_t fileSize = std::filesystem::file_size(path, error);
    if (error) return Failed("cannot find the file's size: " + error.message());
    return WithinTheFile(fileSize) ? Opening::kOpened : Opening::kFailed;
  }

  const ImageHeader& Header() const override { return header_; }

  bool ReadRows(int begin, int end, int channels, SampleType type, void* data) override {
    if (type != SampleType::kFloat) return failure_.Fail("EXR samples are read as float");
    if (begin < 0 || end > header_.height || begin >= end || channels < 1 ||
        channels > header_.channels) {
      return failure_.Fail("rows or channels beyond the image");
    }
    const int tileRows = header_.tileHeight;
    if (tiled_ && (begin % tileRows != 0 || (end % tileRows != 0 && end != header_.height))) {
      return failure_.Fail("a tiled file is read in whole rows of tiles");
    }
    float* samples = static_cast<float*>(data);
    const std::size_t xStride = sizeof(float) * static_cast<std::size_t>(channels);
    const std::size_t yStride = xStride * static_cast<std::size_t>(header_.width);
    try {
      Imf::FrameBuffer frame;
      for (int c = 0; c < channels; ++c) {
        // UINT samples land in their float's place and are converted there.
        const Imf::PixelType slot = channels_[c].type == Imf::UINT ? Imf::UINT : Imf::FLOAT;
        frame.insert(channels_[c].name,
                     Imf::Slice::Make(slot, samples + c, Imath::V2i(header_.x, header_.y + begin),
                                      header_.width, end - begin, xStride, yStride));
      }
      if (tiled_) {
        if (!tiles_) tiles_ = std::make_unique<Imf::TiledInputFile>(Rewound(), Threads());
        tiles_->setFrameBuffer(frame);
        tiles_->readTiles(0, tiles_->numXTiles(0) - 1, begin / tileRows, (end - 1) / tileRows, 0,
                          0);
      } else {
        if (!lines_) lines_ = std::make_unique<Imf::InputFile>(Rewound(), Threads());
        lines_->setFrameBuffer(frame);
        lines_->readPixels(header_.y + begin, header_.y + end - 1);
      }
    } catch (const std::exception& e) {
      return failure_.Fail(e.what());
    }
    const std::size_t pixels = static_cast<std::size_t>(header_.width) * (end - begin);
    for (int c = 0; c < channels; ++c) {
      if (channels_[c].type == Imf::UINT) UintsToFloats(samples, pixels, channels, c);
    }
    return true;
  }

  bool Finish() override { return !failure_.Failed(); }

  std::string Error() const override { return failure_.Why(); }

 private:
  // The header as OpenImageIO presents it; false for a layout left to it.
  bool Describe() {
    const Imf::ChannelList& list = exr_.channels();
    std::vector<std::string> names;
    for (auto c = list.begin(); c != list.end(); ++c) {
      if (c.channel().xSampling != 1 || c.channel().ySampling != 1) return false;
      names.emplace_back(c.name());
    }
    if (names.empty() || exr_.hasTileDescription() != tiled_) return false;
    if (exr_.hasType() && exr_.type() != (tiled_ ? Imf::TILEDIMAGE : Imf::SCANLINEIMAGE)) {
      return false;
    }
    if (!TakeAttributes()) return false;
    const std::vector<std::string> ordered = ExrPresentationOrder(std::move(names));
    for (const std::string& name : ordered) {
      channels_.push_back({name, list.findChannel(name)->type});
    }

    const Imath::Box2i& data = exr_.dataWindow();
    const Imath::Box2i& display = exr_.displayWindow();
    header_.x = data.min.x;
    header_.y = data.min.y;
    header_.width = Extent(data.min.x, data.max.x);
    header_.height = Extent(data.min.y, data.max.y);
    header_.fullX = display.min.x;
    header_.fullY = display.min.y;
    header_.fullWidth = Extent(display.min.x, display.max.x);
    header_.fullHeight = Extent(display.min.y, display.max.y);
    if (tiled_) {
      header_.tileWidth = static_cast<int>(exr_.tileDescription().xSize);
      header_.tileHeight = static_cast<int>(exr_.tileDescription().ySize);
    }
    header_.channels = static_cast<int>(channels_.size());
    header_.alphaChannel = ExrAlphaChannel(ordered);
    header_.channelNames = ordered;
    header_.sampleType = SampleType::kFloat;
    header_.halfFloat = std::all_of(channels_.begin(), channels_.end(),
                                    [](const ExrChannel& c) { return c.type == Imf::HALF; });
    header_.pixelAspect = exr_.pixelAspectRatio();
    header_.premultiplied = header_.alphaChannel >= 0;
    return true;
  }

  // The orientation, only from the integer attribute of that very name (a
  // string "6" turns nothing), and the name, from an attribute that
  // OpenImageIO finds by name in any case: a file with another such is
  // left to it.
  bool TakeAttributes() {
    for (auto a = exr_.begin(); a != exr_.end(); ++a) {
      const std::string name = a.name();
      const std::string type = a.attribute().typeName();
      if (name == "Orientation") {
        if (type == "int") {
          header_.orientation = static_cast<const Imf::IntAttribute&>(a.attribute()).value();
        }
      } else if (ExrSameName(name, "oiio:subimagename") ||
                 (ExrSameName(name, "pixelAspectRatio") && name != "pixelAspectRatio")) {
        return false;
      } else if (name == "name") {
        if (type != "string") return false;
        header_.name = static_cast<const Imf::StringAttribute&>(a.attribute()).value();
      }
    }
    return true;
  }

  // The library allocates its table of blocks, and a block for each
  // thread, at the sizes the header declares, before it reads any pixel: a
  // table longer than the whole file, or tiles far larger than the image,
  // are refused instead: false, with Error() saying which.
  bool WithinTheFile(std::uint64_t fileSize) {
    const std::uint64_t width = static_cast<std::uint32_t>(header_.width);
    const std::uint64_t height = static_cast<std::uint32_t>(header_.height);
    std::uint64_t blocks = 0;
    if (tiled_) {
      const std::uint64_t tileWidth = exr_.tileDescription().xSize;
      const std::uint64_t tileHeight = exr_.tileDescription().ySize;
      const std::uint64_t tileBytes =
          SaturatedProduct(SaturatedProduct(tileWidth, tileHeight), PixelBytes());
      if (tileBytes > LargestChunkBytes(SaturatedProduct(width * height, PixelBytes()))) {
        return failure_.Fail(ChunksTooLarge(
            "tiles of " + std::to_string(tileWidth) + "x" + std::to_string(tileHeight) + " pixels",
            tileBytes, width, height));
      }
      blocks = (width + tileWidth - 1) / tileWidth * ((height + tileHeight - 1) / tileHeight);
    } else {
      const std::uint64_t rows = LinesPerBlock(exr_.compression());
      blocks = (height + rows - 1) / rows;
    }
    constexpr std::uint64_t kEntryBytes = 8;
    if (blocks * kEntryBytes <= fileSize) return true;
    return failure_.Fail("its table of " + std::to_string(blocks) + " blocks would take " +
                         std::to_string(blocks * kEntryBytes) +
                         " bytes, more than the whole file's " + std::to_string(fileSize));
  }

  std::uint64_t PixelBytes() const {
    std::uint64_t bytes = 0;
    for (const ExrChannel& channel : channels_) bytes += channel.type == Imf::HALF ? 2 : 4;
    return bytes;
  }

  // Blocks hold up to 256 rows (DWAB's), or a tile.
  int Threads() const {
    const std::uint64_t pixelBytes = PixelBytes();
    const std::uint64_t pixels =
        tiled_ ? std::uint64_t{static_cast<std::uint32_t>(header_.tileWidth)} *
                     static_cast<std::uint32_t>(header_.tileHeight)
               : std::uint64_t{static_cast<std::uint32_t>(header_.width)} *
                     static_cast<std::uint32_t>(std::min(header_.height, 256));
    return ThreadsFor(pixels * pixelBytes);
  }

  Imf::IStream& Rewound() {
    stream_->clear();
    stream_->seekg(0);
    return *stream_;
  }

  Opening Failed(const std::string& error) {
    failure_.Fail(error);
    return Opening::kFailed;
  }

  std::ifstream file_;
  std::unique_ptr<Imf::StdIFStream> stream_;
  Imf::Header exr_;
  bool tiled_ = false;
  std::unique_ptr<Imf::InputFile> lines_;
  std::unique_ptr<Imf::TiledInputFile> tiles_;
  std::vector<ExrChannel> channels_;  // in the order presented
  ImageHeader header_;
  FailureNote failure_;
};

// Our sink as the library's stream.
class SinkStream final : public Imf::OStream {
 public:
  SinkStream(const std::string& name, ByteSink& sink) : Imf::OStream(name.c_str()), sink_(sink) {}

  void write(const char c[], int n) override { sink_.Write(c, static_cast<std::size_t>(n)); }
  std::uint64_t tellp() override { return sink_.Tell(); }
  // A file sink's seek flushes its buffer: only a move is passed on.
  void seekp(std::uint64_t position) override {
    if (position != sink_.Tell()) sink_.Seek(position);
  }

 private:
  ByteSink& sink_;
};

std::optional<Imath::Box2i> Window(int x, int y, int width, int height) {
  const std::int64_t maxX = std::int64_t{x} + width - 1, maxY = std::int64_t{y} + height - 1;
  if (width <= 0 || height <= 0 || maxX > std::numeric_limits<int>::max() ||
      maxY > std::numeric_limits<int>::max()) {
    return std::nullopt;
  }
  return Imath::Box2i({x, y}, {static_cast<int>(maxX), static_cast<int>(maxY)});
}

// RGBA in 32-bit float, zip-compressed in blocks of 16 rows, with the
// attributes OpenImageIO records for the same image.
class ExrWriter final : public ImageFileWriter {
 public:
  std::string FormatName() const override { return "openexr"; }

  OutputLayout Layout(SampleType) const override {
    OutputLayout layout;
    layout.channels = 4;
    layout.sampleType = SampleType::kFloat;
    layout.premultiplied = true;
    layout.displayWindow = true;
    return layout;
  }

  bool Streams() const override { return true; }
  bool TakesHalfFloats() const override { return true; }

  std::optional<std::pair<int, int>> CompressionLevels() const override { return std::pair{0, 9}; }

  bool Open(const std::string& path, ByteSink* sink, const OutputHeader& header) override {
    if (!sink) return failure_.Fail("EXR files are written to a stream");
    if (header.sampleType != SampleType::kFloat)
      return failure_.Fail("EXR files take float samples");
    const std::optional<Imath::Box2i> data =
        Window(header.x, header.y, header.width, header.height);
    if (!data) return failure_.Fail("the data window lies beyond the int range");
    // Without a display window of its own, the image displays its data window.
    const std::optional<Imath::Box2i> display =
        header.fullWidth > 0 && header.fullHeight > 0
            ? Window(header.fullX, header.fullY, header.fullWidth, header.fullHeight)
            : data;
    if (!display) return failure_.Fail("the display window lies beyond the int range");
    header_ = header;
    try {
      Imf::Header exr(*display, *data, header.pixelAspect);
      if (header.compression) exr.zipCompressionLevel() = *header.compression;
      Imf::addCapDate(exr, header.dateTime);
      const Imf::PixelType stored = header.halfFloat ? Imf::HALF : Imf::FLOAT;
      for (const char* name : kChannels) exr.channels().insert(name, Imf::Channel(stored));
      stream_ = std::make_unique<SinkStream>(path, *sink);
      const std::uint64_t blockPixels = std::uint64_t{static_cast<std::uint32_t>(header.width)} *
                                        std::min(header.height, kBlockRows);
      const int threads = ThreadsFor(blockPixels * sizeof(float) * kChannels.size());
      file_ = std::make_unique<Imf::OutputFile>(*stream_, exr, threads);
      rowsPerWrite_ = kBlockRows * std::max(1, threads);
    } catch (const std::exception& e) {
      return failure_.Fail(e.what());
    }
    return true;
  }

  // Bands are gathered until they fill a block for each of the library's
  // threads: it compresses the blocks of one write at once, and a band holds
  // only a few.
  bool WriteRows(int begin, int end, const void* samples) override {
    if (!file_) return failure_.Fail("the file is not open");
    if (begin != rowsWritten_ + pendingRows_ || end <= begin || end > header_.height) {
      return failure_.Fail("rows must come in order from the top");
    }
    const float* pixels = static_cast<const float*>(samples);
    pending_.insert(pending_.end(), pixels, pixels + RowSamples() * (end - begin));
    pendingRows_ += end - begin;
    if (pendingRows_ < rowsPerWrite_ && end < header_.height) return true;
    return WritePending();
  }

  // The library writes the table of blocks as it closes.
  bool Close() override {
    if (!file_) return failure_.Fail("the file is not open");
    file_.reset();
    if (rowsWritten_ != header_.height)
      return failure_.Fail("the file was closed before its last row");
    return !failure_.Failed();
  }

  std::string Error() const override { return failure_.Why(); }

 private:
  static constexpr std::array<const char*, 4> kChannels{"R", "G", "B", "A"};
  static constexpr int kBlockRows = 16;  // of zip compression

  std::size_t RowSamples() const {
    return static_cast<std::size_t>(header_.width) * kChannels.size();
  }

  bool WritePending() {
    // The library writes a slice only in its channel's type: halves are
    // rounded from the floats here, to the nearest half.
    if (header_.halfFloat) halves_.assign(pending_.begin(), pending_.end());
    const Imf::PixelType type = header_.halfFloat ? Imf::HALF : Imf::FLOAT;
    const std::size_t sampleBytes = header_.halfFloat ? sizeof(Imath::half) : sizeof(float);
    const std::size_t xStride = sampleBytes * kChannels.size();
    const std::size_t yStride = xStride * static_cast<std::size_t>(header_.width);
    char* samples = header_.halfFloat ? reinterpret_cast<char*>(halves_.data())
                                      : reinterpret_cast<char*>(pending_.data());
    try {
      Imf::FrameBuffer frame;
      for (std::size_t c = 0; c < kChannels.size(); ++c) {
        frame.insert(kChannels[c], Imf::Slice::Make(type, samples + c * sampleBytes,
                                                    Imath::V2i(header_.x, header_.y + rowsWritten_),
                                                    header_.width, pendingRows_, xStride, yStride));
      }
      file_->setFrameBuffer(frame);
      file_->writePixels(pendingRows_);
    } catch (const std::exception& e) {
      return failure_.Fail(e.what());
    }
    rowsWritten_ += pendingRows_;
    pendingRows_ = 0;
    pending_.clear();
    return true;
  }

  OutputHeader header_;
  std::unique_ptr<SinkStream> stream_;  // outlives the file that writes to it
  std::unique_ptr<Imf::OutputFile> file_;
  std::vector<float> pending_;       // rows given but not yet written
  std::vector<Imath::half> halves_;  // the pending rows as halves, for a half file
  int pendingRows_ = 0, rowsPerWrite_ = kBlockRows;
  int rowsWritten_ = 0;
  FailureNote failure_;
};

}  // namespace

ReaderResult OpenExrFile(const std::string& path) {
  auto reader = std::make_unique<ExrReader>();
  switch (reader->Start(path)) {
    case Opening::kOpened:
      return reader;
    case Opening::kDeclined:
      return nullptr;
    case Opening::kFailed:
      return sim::Failure{reader->Error()};
  }
  return nullptr;
}

std::unique_ptr<ImageFileWriter> MakeExrWriter() { return std::make_unique<ExrWriter>(); }

}  // namespace cli
