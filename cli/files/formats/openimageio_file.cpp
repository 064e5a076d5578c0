#include "formats/openimageio_file.h"

#include <OpenImageIO/filesystem.h>
#include <OpenImageIO/imageio.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "file_names.h"
#include "formats/openimageio_header.h"

namespace cli {
namespace {

using OIIO::TypeDesc;

TypeDesc TypeOf(SampleType type) {
  switch (type) {
    case SampleType::k8:
      return TypeDesc::UINT8;
    case SampleType::k16:
      return TypeDesc::UINT16;
    case SampleType::kFloat:
      return TypeDesc::FLOAT;
  }
  return TypeDesc::FLOAT;
}

SampleType SampleTypeOf(TypeDesc format) {
  if (format == TypeDesc::UINT8) return SampleType::k8;
  if (format == TypeDesc::UINT16) return SampleType::k16;
  return SampleType::kFloat;
}

bool IsPremultiplied(const OIIO::ImageInput& in, const OIIO::ImageSpec& header) {
  if (header.alpha_channel < 0 || header.alpha_channel >= header.nchannels) return false;
  const std::string format = in.format_name();
  if (format == "openexr") return true;
  return format == "tiff" && header.get_int_attribute("oiio:UnassociatedAlpha", 0) == 0;
}

bool IsInteger(TypeDesc type) {
  return type.aggregate == TypeDesc::SCALAR && !type.is_array() &&
         type.basetype >= TypeDesc::UINT8 && type.basetype <= TypeDesc::INT64;
}

class OpenImageIOReader final : public ImageFileReader {
 public:
  explicit OpenImageIOReader(std::unique_ptr<OIIO::ImageInput> in) : in_(std::move(in)) {}

  // Whether the file holds a second image is asked without counting them
  // all: for a movie each seek decodes a frame.
  bool Start() {
    header_.holdsMore = in_->seek_subimage(1, 0);
    // The seek past the last image leaves an error that is no fault of the file.
    in_->geterror();
    if (!in_->seek_subimage(0, 0, libraryHeader_)) return false;
    const OIIO::ImageSpec& libraryHeader = libraryHeader_;
    header_.x = libraryHeader.x;
    header_.y = libraryHeader.y;
    header_.width = libraryHeader.width;
    header_.height = libraryHeader.height;
    header_.fullX = libraryHeader.full_x;
    header_.fullY = libraryHeader.full_y;
    header_.fullWidth = libraryHeader.full_width;
    header_.fullHeight = libraryHeader.full_height;
    header_.tileWidth = libraryHeader.tile_width;
    header_.tileHeight = libraryHeader.tile_height;
    header_.channels = libraryHeader.nchannels;
    header_.alphaChannel = libraryHeader.alpha_channel;
    header_.sampleType = SampleTypeOf(libraryHeader.format);
    // Only the integer the formats define: a string "6" turns nothing.
    if (const OIIO::ParamValue* orientation =
            libraryHeader.find_attribute("Orientation", OIIO::TypeUnknown, true);
        orientation && IsInteger(orientation->type())) {
      header_.orientation = orientation->get_int(1);
    }
    header_.offsetOnly = std::string(in_->format_name()) == "png";
    if (std::string(in_->format_name()) == "openexr") {
      header_.channelNames = libraryHeader.channelnames;
    }
    if (libraryHeader.extra_attribs.contains("PixelAspectRatio")) {
      header_.pixelAspect = libraryHeader.get_float_attribute("PixelAspectRatio");
    }
    header_.premultiplied = IsPremultiplied(*in_, libraryHeader);
    header_.name = libraryHeader.get_string_attribute("oiio:subimagename");
    return true;
  }

  const ImageHeader& Header() const override { return header_; }

  bool ReadRows(int begin, int end, int channels, SampleType type, void* data) override {
    const OIIO::ImageSpec& libraryHeader = libraryHeader_;
    if (libraryHeader.tile_width > 0 && libraryHeader.tile_height > 0) {
      return in_->read_tiles(0, 0, libraryHeader.x, libraryHeader.x + libraryHeader.width,
                             libraryHeader.y + begin, libraryHeader.y + end, libraryHeader.z,
                             libraryHeader.z + 1, 0, channels, TypeOf(type), data);
    }
    return in_->read_scanlines(0, 0, libraryHeader.y + begin, libraryHeader.y + end,
                               libraryHeader.z, 0, channels, TypeOf(type), data);
  }

  bool Finish() override { return !in_->has_error(); }

  std::string Error() const override { return in_->geterror(); }

 private:
  std::unique_ptr<OIIO::ImageInput> in_;
  OIIO::ImageSpec libraryHeader_;  // the library's of the first image
  ImageHeader header_;
};

// The HEIF writer takes .avif for HEVC unless told to use AV1.
bool IsAvif(const std::string& path, const OIIO::ImageOutput& out) {
  return LowerCaseExtension(path) == ".avif" && std::string(out.format_name()) == "heif";
}

// Our sink as the library's stream.
class SinkProxy final : public OIIO::Filesystem::IOProxy {
 public:
  SinkProxy(const std::string& name, ByteSink& sink) : IOProxy(name, Write), sink_(sink) {}

  const char* proxytype() const override { return "sink"; }
  size_t write(const void* buf, size_t size) override {
    sink_.Seek(static_cast<std::uint64_t>(m_pos));
    sink_.Write(buf, size);
    m_pos += static_cast<int64_t>(size);
    return size;
  }
  size_t pwrite(const void* buf, size_t size, int64_t offset) override {
    const std::uint64_t at = sink_.Tell();
    sink_.Seek(static_cast<std::uint64_t>(offset));
    sink_.Write(buf, size);
    sink_.Seek(at);
    return size;
  }
  size_t read(void* buf, size_t size) override {
    sink_.Seek(static_cast<std::uint64_t>(m_pos));
    const std::size_t n = sink_.Read(buf, size);
    m_pos += static_cast<int64_t>(n);
    return n;
  }
  size_t pread(void* buf, size_t size, int64_t offset) override {
    const std::uint64_t at = sink_.Tell();
    sink_.Seek(static_cast<std::uint64_t>(offset));
    const std::size_t n = sink_.Read(buf, size);
    sink_.Seek(at);
    return n;
  }
  bool seek(int64_t offset) override {
    m_pos = offset;
    return offset >= 0;
  }
  size_t size() const override { return static_cast<size_t>(sink_.Size()); }

 private:
  ByteSink& sink_;
};

class OpenImageIOWriter final : public ImageFileWriter {
 public:
  OpenImageIOWriter(std::string name, std::unique_ptr<OIIO::ImageOutput> out)
      : name_(std::move(name)), out_(std::move(out)) {}

  std::string FormatName() const override { return out_->format_name(); }

  // Writers quietly narrow what they cannot hold, so the two formats that
  // would lose bits are asked for what they keep: EXR turns integers into
  // half, PNG turns float into 8 bits.
  OutputLayout Layout(SampleType world) const override {
    const std::string format = out_->format_name();
    OutputLayout layout;
    layout.channels = out_->supports("alpha") ? 4 : 3;
    layout.sampleType = format == "openexr"                              ? SampleType::kFloat
                        : format == "png" && world == SampleType::kFloat ? SampleType::k16
                                                                         : world;
    layout.premultiplied = format == "openexr";
    layout.displayWindow = out_->supports("displaywindow") && out_->supports("origin");
    // A format that stores only tiles (IFF) takes the whole image at once.
    layout.wholeImage = out_->supports("tiles") && !out_->supports("scanlines");
    return layout;
  }

  bool Streams() const override { return out_->supports("ioproxy"); }

  std::optional<std::pair<int, int>> CompressionLevels() const override {
    const std::string format = out_->format_name();
    if (format == "jpeg" || format == "webp" || format == "heif") {
      return std::pair{1, 100};
    }
    return std::nullopt;
  }

  bool Open(const std::string& path, ByteSink* sink, const OutputHeader& header) override {
    const OutputLayout layout = Layout(header.sampleType);
    const std::string format = out_->format_name();
    OIIO::ImageSpec libraryHeader(header.width, header.height, layout.channels,
                                  TypeOf(header.sampleType));
    if (layout.channels == 4) libraryHeader.alpha_channel = 3;
    if (!layout.premultiplied) libraryHeader.attribute("oiio:UnassociatedAlpha", 1);
    libraryHeader.attribute("PixelAspectRatio", header.pixelAspect);
    // These writers stamp the time of writing unless given one: a fixed
    // stamp keeps one render's files identical.
    if (format == "tiff" || format == "openexr" || format == "rla") {
      libraryHeader.attribute("DateTime", header.dateTime);
    }
    // The HEIF writer names its codec in the compression it is given.
    const std::string codec = IsAvif(name_, *out_) ? "avif" : format == "heif" ? "heic" : format;
    if (IsAvif(name_, *out_) || header.compression) {
      libraryHeader.attribute("compression", header.compression
                                                 ? codec + ":" + std::to_string(*header.compression)
                                                 : codec);
    }
    if (layout.displayWindow) {
      libraryHeader.x = header.x;
      libraryHeader.y = header.y;
      libraryHeader.full_x = header.fullX;
      libraryHeader.full_y = header.fullY;
      libraryHeader.full_width = header.fullWidth;
      libraryHeader.full_height = header.fullHeight;
    }
    if (sink) {
      proxy_ = std::make_unique<SinkProxy>(path, *sink);
      out_->set_ioproxy(proxy_.get());
    }
    return out_->open(path, libraryHeader);
  }

  // A type the command does not convert to goes as float, and the writer
  // narrows it.
  SampleType TakenSamples(SampleType) const override {
    return SampleTypeOf(HeaderOf(*out_).format);
  }

  bool WriteRows(int begin, int end, const void* samples) override {
    const OIIO::ImageSpec& libraryHeader = HeaderOf(*out_);
    const TypeDesc type = TypeOf(SampleTypeOf(libraryHeader.format));
    if (libraryHeader.tile_width > 0) return out_->write_image(type, samples);
    if (std::string(out_->format_name()) == "heif") {
      // The HEIF writer copies each row at its codec's row stride, which may
      // be longer than the row: the band's last row is followed by slack it
      // may read.
      const std::size_t bytes =
          static_cast<std::size_t>(end - begin) * libraryHeader.scanline_bytes(type);
      slack_.assign(bytes + libraryHeader.scanline_bytes(type) + 4096 * type.size(), 0);
      std::memcpy(slack_.data(), samples, bytes);
      samples = slack_.data();
    }
    return out_->write_scanlines(libraryHeader.y + begin, libraryHeader.y + end, 0, type, samples);
  }

  bool Close() override { return out_->close(); }

  std::string Error() const override {
    std::string error = out_->geterror();
    return error.empty() ? OIIO::geterror() : error;
  }

 private:
  std::string name_;
  std::unique_ptr<OIIO::ImageOutput> out_;
  std::unique_ptr<SinkProxy> proxy_;  // outlives the writer's use of it
  std::vector<unsigned char> slack_;
};

}  // namespace

ReaderResult OpenWithOpenImageIO(const std::string& path) {
  OIIO::ImageSpec config;
  // The file's own values: no premultiplying on the way in.
  config.attribute("oiio:UnassociatedAlpha", 1);
  std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::open(path, &config);
  if (!in) return sim::Failure{OIIO::geterror()};
  auto reader = std::make_unique<OpenImageIOReader>(std::move(in));
  if (!reader->Start()) return sim::Failure{reader->Error()};
  return reader;
}

bool OpenImageIOReadsAsNamed(const std::string& path) {
  std::string extension = LowerCaseExtension(path);
  if (extension.empty()) return false;
  extension.erase(0, 1);
  std::string named;
  for (const auto& [format, extensions] : OIIO::get_extension_map()) {
    if (std::find(extensions.begin(), extensions.end(), extension) != extensions.end())
      named = format;
  }
  // Asked for a reader, the library answers with one that takes the file by
  // its contents when the name's reader does not.
  const std::unique_ptr<OIIO::ImageInput> in = OIIO::ImageInput::create(path);
  const bool takes = !named.empty() && in && in->format_name() == named && in->valid_file(path);
  OIIO::geterror();
  return takes;
}

void OpenImageIOUseOneThread() {
  OIIO::attribute("threads", 1);
  OIIO::attribute("exr_threads", 1);
}

WriterResult OpenImageIOWriterFor(const std::string& name) {
  std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(name);
  if (!out) {
    OIIO::geterror();
    return sim::Failure{"no image format for this file name"};
  }
  // The library's terminal display writes escape codes to standard output.
  const std::string format = out->format_name();
  if (format == "term" || format == "null") {
    return sim::Failure{"." + format + " names the image library's " +
                        (format == "term" ? "terminal display" : "discarding output") +
                        ", not an image file"};
  }
  return std::make_unique<OpenImageIOWriter>(name, std::move(out));
}

}  // namespace cli
