#include "formats/png_file.h"

#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

#include "formats/png_image_data.h"
#include "formats/png_library.h"
#include "formats/png_metadata.h"

namespace cli {
namespace {

constexpr std::size_t kSignatureBytes = 8;

// Whether the file's text and eXIf chunks leave the header as this reader
// finds it; otherwise the file goes to OpenImageIO, which reads them.
bool OwnHeader(PngSession& session, int& orientation) {
  png_textp texts = nullptr;
  const int count = png_get_text(session.png, session.info, &texts, nullptr);
  for (int i = 0; i < count; ++i) {
    if (TextSetsHeader(texts[i].key, texts[i].text ? texts[i].text : "")) return false;
  }
  png_uint_32 exifSize = 0;
  png_bytep exif = nullptr;
  orientation = 1;
  if (png_get_eXIf_1(session.png, session.info, &exifSize, &exif) != 0) {
    const std::optional<int> tag = ExifOrientation(exif, exifSize);
    if (!tag) return false;
    orientation = *tag;
  }
  return true;
}

// Samples as the image library gives them in float: scaled by the
// reciprocal of the largest value, in single precision.
template <typename Sample>
void ToFloat(const Sample* in, std::size_t pixels, int step, int channels, float* out) {
  constexpr float kScale = 1.0f / static_cast<float>(std::numeric_limits<Sample>::max());
  for (std::size_t p = 0; p < pixels; ++p, in += step) {
    for (int c = 0; c < channels; ++c) *out++ = static_cast<float>(in[c]) * kScale;
  }
}

template <typename Sample>
void Narrowed(const Sample* in, std::size_t pixels, int step, int channels, Sample* out) {
  if (step == channels) {
    std::memcpy(out, in, pixels * channels * sizeof(Sample));
    return;
  }
  for (std::size_t p = 0; p < pixels; ++p, in += step, out += channels) {
    std::memcpy(out, in, channels * sizeof(Sample));
  }
}

class PngReader final : public ImageFileReader {
 public:
  PngReader(std::unique_ptr<PngSession> session, const ImageHeader& header)
      : session_(std::move(session)), header_(header) {
    rowBytes_ = static_cast<std::size_t>(header_.width) * header_.channels *
                SampleBytes(header_.sampleType);
    interlaced_ = png_get_interlace_type(session_->png, session_->info) != PNG_INTERLACE_NONE;
  }

  const ImageHeader& Header() const override { return header_; }

  bool ReadRows(int begin, int end, int channels, SampleType type, void* data) override {
    if (failure_.Failed()) return false;
    if (begin < 0 || end > header_.height || begin >= end || channels < 1 ||
        channels > header_.channels || (type != header_.sampleType && type != SampleType::kFloat)) {
      return failure_.Fail("rows, channels or samples asked that the file does not hold");
    }
    if (interlaced_) {
      // Adam7 passes spread every row over the whole file: decoded whole
      // at the first band, once the caller has checked the image's size.
      if (image_.empty() && !DecodeImage()) return false;
    } else if (begin < nextRow_) {
      return failure_.Fail("rows asked out of order");
    }
    const std::size_t outRow =
        static_cast<std::size_t>(header_.width) * channels * SampleBytes(type);
    auto* out = static_cast<unsigned char*>(data);
    for (int y = begin; y < end; ++y, out += outRow) {
      const unsigned char* row = nullptr;
      if (interlaced_) {
        row = image_.data() + rowBytes_ * static_cast<std::size_t>(y);
      } else {
        if (!ReadThrough(y)) return false;
        row = image_.data();
      }
      Convert(row, channels, type, out);
    }
    return true;
  }

  bool Finish() override { return !failure_.Failed(); }

  std::string Error() const override { return failure_.Why(); }

 private:
  bool FailInLibrary() { return failure_.Fail(session_->message); }

  bool DecodeImage() {
    image_.resize(rowBytes_ * static_cast<std::size_t>(header_.height));
    std::vector<unsigned char*> rows(static_cast<std::size_t>(header_.height));
    for (std::size_t y = 0; y < rows.size(); ++y) rows[y] = image_.data() + rowBytes_ * y;
    return PngReadImage(*session_, rows.data()) || FailInLibrary();
  }

  // The file's rows up to `y`, the last of them in the row buffer.
  bool ReadThrough(int y) {
    image_.resize(rowBytes_);
    for (; nextRow_ <= y; ++nextRow_) {
      if (!PngReadRow(*session_, image_.data())) return FailInLibrary();
    }
    return true;
  }

  void Convert(const unsigned char* row, int channels, SampleType type, unsigned char* out) {
    const auto pixels = static_cast<std::size_t>(header_.width);
    const int step = header_.channels;
    if (header_.sampleType == SampleType::k8) {
      if (type == SampleType::kFloat) {
        ToFloat(row, pixels, step, channels, reinterpret_cast<float*>(out));
      } else {
        Narrowed(row, pixels, step, channels, out);
      }
      return;
    }
    // 16-bit rows are copied out, as the row buffer holds bytes.
    std::vector<std::uint16_t>& samples = wideRow_;
    samples.resize(pixels * step);
    std::memcpy(samples.data(), row, samples.size() * sizeof(std::uint16_t));
    if (type == SampleType::kFloat) {
      ToFloat(samples.data(), pixels, step, channels, reinterpret_cast<float*>(out));
    } else {
      Narrowed(samples.data(), pixels, step, channels, reinterpret_cast<std::uint16_t*>(out));
    }
  }

  std::unique_ptr<PngSession> session_;
  ImageHeader header_;
  std::size_t rowBytes_ = 0;
  bool interlaced_ = false;
  int nextRow_ = 0;
  std::vector<unsigned char> image_;  // a row, or the whole of an interlaced image
  std::vector<std::uint16_t> wideRow_;
  FailureNote failure_;
};

// Chosen by measurement on rendered 1080p frames, 8 and 16-bit: the Up
// filter with zlib's filtered strategy at level 5 encodes in about half the
// time of the image library's settings (libpng's adaptive filters, the
// default strategy, level 6), and every frame came out 2 to 4% smaller.
constexpr int kDefaultLevel = 5;

// Unless a level is asked. At 16 bits the low bytes of rendered footage are
// noise that matches of earlier strings seldom shorten: runs alone made a
// photographic frame 0.3% larger in a ninth of the time (ray frames over flat
// colour 12% larger in a third).
PngDeflation DefaultDeflation(int bitDepth) { return {kDefaultLevel, bitDepth == 16}; }
// IDAT chunks of a band's bytes at most: readers take any size, and this
// one keeps a chunk's length far inside its 31 bits.
constexpr std::size_t kLargestIdat = std::size_t{1} << 24;

// The pixel aspect ratio as the image library records it: 100 pixels per
// unit across and the ratio's hundredfold, truncated, down.
png_uint_32 PixelsPerUnitDown(float aspect) {
  const float down = 100.0f * aspect;
  if (!(down > 0.0f)) return 0;
  constexpr float kLargest = 2147483647.0f;
  return down >= kLargest ? 2147483647u : static_cast<png_uint_32>(down);
}

class PngWriter final : public ImageFileWriter {
 public:
  explicit PngWriter(int threads) : threads_(threads) {}

  std::string FormatName() const override { return "png"; }

  // Float worlds go to 16 bits, the most the format holds.
  OutputLayout Layout(SampleType world) const override {
    OutputLayout layout;
    layout.channels = 4;
    layout.sampleType = world == SampleType::k8 ? SampleType::k8 : SampleType::k16;
    return layout;
  }

  bool Streams() const override { return true; }

  std::optional<std::pair<int, int>> CompressionLevels() const override { return std::pair{0, 9}; }

  bool Open(const std::string&, ByteSink* sink, const OutputHeader& header) override {
    if (!sink) return failure_.Fail("PNG files are written to a stream");
    if (header.sampleType == SampleType::kFloat)
      return failure_.Fail("PNG files hold 8 or 16-bit samples");
    if (header.compression && (*header.compression < 0 || *header.compression > 9))
      return failure_.Fail("zlib's levels go from 0 to 9");
    height_ = header.height;
    rowBytes_ =
        static_cast<std::size_t>(std::max(header.width, 0)) * 4 * SampleBytes(header.sampleType);
    session_ = std::make_unique<PngSession>(*sink);
    PngWriteSettings settings;
    settings.width = static_cast<png_uint_32>(std::max(header.width, 0));
    settings.height = static_cast<png_uint_32>(std::max(header.height, 0));
    settings.bitDepth = header.sampleType == SampleType::k8 ? 8 : 16;
    if (header.pixelAspect > 0.0f) {
      settings.ppuX = 100;
      settings.ppuY = PixelsPerUnitDown(header.pixelAspect);
    }
    if (!session_->Started() || !PngWriteHeader(*session_, settings)) {
      return FailInLibrary();
    }
    const PngDeflation deflation = header.compression ? PngDeflation{*header.compression, false}
                                                      : DefaultDeflation(settings.bitDepth);
    data_.emplace(rowBytes_, height_, settings.bitDepth == 16, deflation, threads_);
    return true;
  }

  bool WriteRows(int begin, int end, const void* samples) override {
    if (failure_.Failed()) return false;
    if (!session_) return failure_.Fail("not open");
    if (begin != nextRow_ || end > height_ || end < begin)
      return failure_.Fail("rows written out of order");
    data_->Add(static_cast<const unsigned char*>(samples), end - begin);
    nextRow_ = end;
    return WriteImageData(false);
  }

  bool Close() override {
    if (failure_.Failed()) return false;
    if (!session_) return failure_.Fail("not open");
    if (nextRow_ != height_) return failure_.Fail("closed before its last row");
    const bool ended = WriteImageData(true) && (PngWriteEnd(*session_) || FailInLibrary());
    data_.reset();
    session_.reset();
    return ended;
  }

  std::string Error() const override { return failure_.Why(); }

 private:
  bool FailInLibrary() { return failure_.Fail(session_->message); }

  // The image data deflated so far, or all of it.
  bool WriteImageData(bool all) {
    const bool taken = data_->Take(all, [this](const std::vector<unsigned char>& bytes) {
      return PngWriteImageData(*session_, bytes.data(), bytes.size(), kLargestIdat) ||
             FailInLibrary();
    });
    return taken || failure_.Failed() || failure_.Fail("zlib cannot deflate the image");
  }

  const int threads_;
  std::unique_ptr<PngSession> session_;
  std::optional<PngImageData> data_;
  int height_ = 0, nextRow_ = 0;
  std::size_t rowBytes_ = 0;
  FailureNote failure_;
};

}  // namespace

ReaderResult OpenPngFile(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return nullptr;
  auto session = std::make_unique<PngSession>(file);
  unsigned char signature[kSignatureBytes];
  if (std::fread(signature, 1, kSignatureBytes, file) != kSignatureBytes ||
      png_sig_cmp(signature, 0, kSignatureBytes) != 0) {
    return nullptr;
  }
  if (!session->Started() || !PngReadHeader(*session)) return sim::Failure{session->message};
  PngSession& png = *session;
  int orientation = 1;
  if (!OwnHeader(png, orientation)) return nullptr;
  ImageHeader header;
  header.x = png_get_x_offset_pixels(png.png, png.info);
  header.y = png_get_y_offset_pixels(png.png, png.info);
  header.width = static_cast<int>(png_get_image_width(png.png, png.info));
  header.height = static_cast<int>(png_get_image_height(png.png, png.info));
  // The image library states a display window of the image's size at 0,0,
  // whatever the offset.
  header.fullWidth = header.width;
  header.fullHeight = header.height;
  header.offsetOnly = true;
  header.channels = png_get_channels(png.png, png.info);
  header.alphaChannel = header.channels == 2 ? 1 : header.channels == 4 ? 3 : -1;
  header.sampleType = png_get_bit_depth(png.png, png.info) == 16 ? SampleType::k16 : SampleType::k8;
  header.orientation = orientation;
  // pHYs as a ratio, whatever its unit; a square or unusable one is not
  // stated.
  if (const float aspect = png_get_pixel_aspect_ratio(png.png, png.info);
      aspect != 0.0f && aspect != 1.0f) {
    header.pixelAspect = aspect;
  }
  return std::make_unique<PngReader>(std::move(session), header);
}

std::unique_ptr<ImageFileWriter> MakePngWriter() { return MakePngWriter(BandThreads()); }

std::unique_ptr<ImageFileWriter> MakePngWriter(int threads) {
  return std::make_unique<PngWriter>(threads);
}

}  // namespace cli
