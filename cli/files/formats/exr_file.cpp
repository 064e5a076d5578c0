#include "formats/exr_file.h"

#include <Imath/ImathBox.h>
#include <OpenEXR/ImfChannelList.h>
#include <OpenEXR/ImfFrameBuffer.h>
#include <OpenEXR/ImfHeader.h>
#include <OpenEXR/ImfInputFile.h>
#include <OpenEXR/ImfIntAttribute.h>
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
#include "formats/exr_block_deflater.h"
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
// multiplied in float as OpenImageIO does: in place, the samples of one
// channel at `first` + y x rowBytes + x x pixelBytes.
void UintsToFloats(char* first, std::size_t width, std::size_t rows, std::size_t pixelBytes,
                   std::size_t rowBytes) {
  for (std::size_t y = 0; y < rows; ++y) {
    for (std::size_t x = 0; x < width; ++x) {
      char* sample = first + y * rowBytes + x * pixelBytes;
      std::uint32_t value;
      std::memcpy(&value, sample, sizeof value);
      const float converted = static_cast<float>(value) * (1.0f / 4294967295.0f);
      std::memcpy(sample, &converted, sizeof converted);
    }
  }
}

// The threads a file is opened with. The library keeps two blocks for each,
// compressed and not, so half the pool keeps the whole pool busy with half
// the buffers. Each block in flight holds its pixels uncompressed: a file of
// huge blocks is read or written on fewer threads, so that a hostile one
// cannot claim memory many times over.
int ThreadsFor(std::uint64_t blockBytes) {
  constexpr std::uint64_t kBudget = std::uint64_t{1} << 30;
  const std::uint64_t fit = kBudget / std::max<std::uint64_t>(1, blockBytes);
  const auto half = static_cast<std::uint64_t>(std::max(1, ExrThreads() / 2));
  return static_cast<int>(std::min(half, fit));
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
    SampleLayout layout;
    for (int c = 0; c < channels; ++c) layout.offsets.push_back(c * std::ptrdiff_t{sizeof(float)});
    layout.pixelBytes = sizeof(float) * static_cast<std::size_t>(channels);
    layout.rowBytes = layout.pixelBytes * static_cast<std::size_t>(header_.width);
    return Read(begin, end, layout, static_cast<char*>(data));
  }

  bool ReadsWhole() const override { return true; }

  bool ReadWhole(const SampleLayout& layout, void* data) override {
    if (layout.offsets.size() > channels_.size()) return failure_.Fail("channels beyond the image");
    return Read(0, header_.height, layout, static_cast<char*>(data));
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

  // Rows [begin, end) of the data window into `data`, which holds row
  // `begin` first.
  bool Read(int begin, int end, const SampleLayout& layout, char* data) {
    const int tileRows = header_.tileHeight;
    try {
      Imf::FrameBuffer frame;
      for (std::size_t c = 0; c < layout.offsets.size(); ++c) {
        if (layout.offsets[c] < 0) continue;
        // UINT samples land in their float's place and are converted there.
        const Imf::PixelType slot = channels_[c].type == Imf::UINT ? Imf::UINT : Imf::FLOAT;
        frame.insert(channels_[c].name,
                     Imf::Slice::Make(slot, data + layout.offsets[c],
                                      Imath::V2i(header_.x, header_.y + begin), header_.width,
                                      end - begin, layout.pixelBytes, layout.rowBytes));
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
    for (std::size_t c = 0; c < layout.offsets.size(); ++c) {
      if (layout.offsets[c] >= 0 && channels_[c].type == Imf::UINT) {
        UintsToFloats(data + layout.offsets[c], static_cast<std::size_t>(header_.width),
                      static_cast<std::size_t>(end - begin), layout.pixelBytes, layout.rowBytes);
      }
    }
    return true;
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

// The threads a written file's blocks are deflated on: as many blocks at
// once as the library's threads take, two each, within the pool's size; none
// of their own with no pool.
int DeflatingThreads(std::uint64_t blockBytes) {
  return std::min(ExrThreads(), 2 * ThreadsFor(blockBytes));
}

void WriteLittleEndian(ByteSink& sink, std::uint64_t value, std::size_t bytes) {
  unsigned char word[8];
  for (std::size_t i = 0; i < bytes; ++i) word[i] = static_cast<unsigned char>(value >> 8 * i);
  sink.Write(word, bytes);
}

// RGBA in 32-bit float or half, zip-compressed in blocks of 16 rows, with
// the attributes OpenImageIO records for the same image. The library writes
// the header; the blocks are deflated here, and framed as the library
// frames them: the table of their offsets after the header, then each with
// its first row and its size.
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
    const int level = header.compression.value_or(kDefaultLevel);
    if (level < 0 || level > 9) return failure_.Fail("zip levels go from 0 to 9");
    header_ = header;
    sink_ = sink;
    try {
      Imf::Header exr(*display, *data, header.pixelAspect);
      Imf::addCapDate(exr, header.dateTime);
      const Imf::PixelType stored = header.halfFloat ? Imf::HALF : Imf::FLOAT;
      for (const char* name : {"R", "G", "B", "A"})
        exr.channels().insert(name, Imf::Channel(stored));
      exr.sanityCheck();
      // Names of at most 31 characters, as all here are, leave the version's
      // flags clear.
      WriteLittleEndian(*sink, Imf::MAGIC, 4);
      WriteLittleEndian(*sink, Imf::EXR_VERSION, 4);
      SinkStream stream(path, *sink);
      exr.writeTo(stream);
    } catch (const std::exception& e) {
      return failure_.Fail(e.what());
    }
    tablePosition_ = sink->Tell();
    offsets_.assign((static_cast<std::size_t>(header.height) + kBlockRows - 1) / kBlockRows, 0);
    sink->Seek(tablePosition_ + offsets_.size() * sizeof(std::uint64_t));
    const std::uint64_t blockBytes = std::uint64_t{static_cast<std::uint32_t>(header.width)} *
                                     std::min(header.height, kBlockRows) * sizeof(float) * 4;
    deflater_.emplace(
        [width = header.width, half = header.halfFloat, level](const std::vector<float>& rows) {
          return DeflateExrBlock(rows, width, half, level);
        },
        DeflatingThreads(blockBytes));
    return true;
  }

  bool WriteRows(int begin, int end, const void* samples) override {
    if (!deflater_) return failure_.Fail("the file is not open");
    if (begin != rowsTaken_ || end <= begin || end > header_.height) {
      return failure_.Fail("rows must come in order from the top");
    }
    const float* from = static_cast<const float*>(samples);
    for (int row = begin; row < end; ++row) {
      if (block_.empty()) {
        block_.reserve(RowSamples() * std::min(kBlockRows, header_.height - row));
      }
      block_.insert(block_.end(), from, from + RowSamples());
      from += RowSamples();
      if ((row + 1) % kBlockRows == 0 || row + 1 == header_.height) {
        deflater_->Add(std::move(block_));
        block_ = {};
        if (!WriteDeflated(false)) return false;
      }
    }
    rowsTaken_ = end;
    return true;
  }

  // The table of blocks goes in its place once every block is written.
  bool Close() override {
    if (!deflater_) return failure_.Fail("the file is not open");
    if (rowsTaken_ != header_.height)
      return failure_.Fail("the file was closed before its last row");
    if (!WriteDeflated(true)) return false;
    deflater_.reset();
    sink_->Seek(tablePosition_);
    for (const std::uint64_t offset : offsets_) WriteLittleEndian(*sink_, offset, 8);
    return !failure_.Failed();
  }

  std::string Error() const override { return failure_.Why(); }

 private:
  static constexpr int kBlockRows = 16;  // of zip compression
  static constexpr int kDefaultLevel = 4;

  std::size_t RowSamples() const { return static_cast<std::size_t>(header_.width) * 4; }

  // The deflated blocks in order, each after its first row's y and its size:
  // those done, or all when `all`.
  bool WriteDeflated(bool all) {
    while (std::optional<std::vector<unsigned char>> block = deflater_->Next(all)) {
      if (block->empty()) return failure_.Fail("out of memory for a block's compressor");
      offsets_[blocksWritten_] = sink_->Tell();
      WriteLittleEndian(*sink_, static_cast<std::uint32_t>(header_.y + blocksWritten_ * kBlockRows),
                        4);
      WriteLittleEndian(*sink_, block->size(), 4);
      sink_->Write(block->data(), block->size());
      ++blocksWritten_;
    }
    return true;
  }

  OutputHeader header_;
  ByteSink* sink_ = nullptr;
  std::uint64_t tablePosition_ = 0;
  std::vector<std::uint64_t> offsets_;  // of each block, as written
  std::vector<float> block_;            // the rows of the block being gathered
  std::optional<ExrBlockDeflater> deflater_;
  int rowsTaken_ = 0, blocksWritten_ = 0;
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
