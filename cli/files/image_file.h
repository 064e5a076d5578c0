// What the command's reader and writer ask of an image format, whichever
// library implements it: PNG, TIFF and EXR through their own libraries, every
// other format through OpenImageIO, loaded only when such a file comes. Both
// sides hand over rows of interleaved samples; everything the layer makes of
// them (geometry, channel roles, depth, alpha) is decided above this line,
// once for all formats.
//
// Errors: a reader or writer answers false, with Error() in the library's
// words or ours; what makes one answers a sim::Result, the object or why
// not. The layer above names the file in a CommandError.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "result.h"

namespace cli {

// Samples as they cross this interface: 8-bit (0..255), 16-bit (0..65535) or
// float. A file of another sample type is read and written as float.
enum class SampleType : std::uint8_t { k8, k16, kFloat };

std::size_t SampleBytes(SampleType type);

struct ImageHeader;
// The rows a reader is asked for at once: `rows`, or as many whole rows of
// tiles as come nearest to it in a tiled file (at least one).
int BandRows(const ImageHeader& header, int rows = 64);

// An open file's first image, as its reader found it.
struct ImageHeader {
  // The data window: where the file's pixels lie.
  int x = 0, y = 0, width = 0, height = 0;
  // The display window; a width or height of 0 when the format has none.
  int fullX = 0, fullY = 0, fullWidth = 0, fullHeight = 0;
  // The file's tiles, 0 for a file stored in rows.
  int tileWidth = 0, tileHeight = 0;
  int channels = 0;
  int alphaChannel = -1;                   // the channel the file marks as alpha, -1 for none
  SampleType sampleType = SampleType::k8;  // of the file: 8, 16-bit, else float
  bool halfFloat = false;                  // float samples the file stores as 16-bit halves
  int orientation = 1;                     // EXIF codes 1 to 8; others are taken for 1
  std::optional<float> pixelAspect;        // width over height, as the file states it
  bool premultiplied = false;              // colour is stored multiplied by alpha
  bool holdsMore = false;                  // the file holds more images than this one
  std::string name;                        // the image's name in the file, if it has one
  // x and y are an offset the file records beside its pixels (PNG's oFFs),
  // not where they lie in an image: the layer is the pixels, the offset
  // ignored.
  bool offsetOnly = false;
  // The file's names of its channels, in order, where the names say what a
  // channel holds (EXR); empty where the order does.
  std::vector<std::string> channelNames;
};

// The last failure of a reader or writer, in the library's words or ours.
// Fail keeps them and answers false, so that a step can end with it.
class FailureNote {
 public:
  bool Fail(const std::string& why) {
    why_ = why;
    return false;
  }
  bool Failed() const { return !why_.empty(); }
  const std::string& Why() const { return why_; }

 private:
  std::string why_;
};

// Reads one file, band by band.
class ImageFileReader {
 public:
  virtual ~ImageFileReader() = default;

  virtual const ImageHeader& Header() const = 0;
  // Rows [begin, end) of the data window, counted from its top, with
  // channels 0 to channels - 1 of each pixel, as `type`, into `data`
  // (width x rows x channels samples). Bands come in order from the top; a
  // tiled file is asked for whole rows of tiles but at its last. False, with
  // Error() saying why, when the file cannot give them.
  virtual bool ReadRows(int begin, int end, int channels, SampleType type, void* data) = 0;
  // After the last band: false when the reader made do with a damaged file
  // (a JPEG cut short) and says so only now.
  virtual bool Finish() = 0;
  // The library's words for the last failure.
  virtual std::string Error() const = 0;
};

// A reader of an open file, or why the file cannot be opened. The readers of
// one format (PNG, TIFF, EXR through their own libraries) answer a null
// reader for a file not of their format, or in a layout they leave to
// OpenImageIO: another reader may take it.
using ReaderResult = sim::Result<std::unique_ptr<ImageFileReader>>;

// Where an encoded file goes: the temporary file of a write, or memory.
// Writes are never refused towards the writer, so that no writer gives up
// half-way; the file keeps the first refusal for the command to report.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(const void* data, std::size_t size) = 0;
  // The next write's position; a position past the end leaves a gap of zeros.
  virtual void Seek(std::uint64_t offset) = 0;
  virtual std::uint64_t Tell() const = 0;
  // For writers that read back what they wrote (TIFF's directories): bytes
  // from the current position, fewer at the end.
  virtual std::size_t Read(void* data, std::size_t size) = 0;
  virtual std::uint64_t Size() const = 0;
};

// What a writer makes of a world of a given depth; known from the file name
// before any pixel is converted.
struct OutputLayout {
  int channels = 4;                        // 4: red, green, blue, alpha; 3: no alpha
  SampleType sampleType = SampleType::k8;  // the samples the writer takes
  bool premultiplied = false;              // colour handed over multiplied by alpha
  bool displayWindow = false;              // records a display window and a data window
  bool wholeImage = false;                 // takes all rows in one band
};

// The values a file records besides its pixels.
struct OutputHeader {
  int width = 0, height = 0;
  SampleType sampleType = SampleType::k8;  // the layout's: what WriteRows hands over
  int x = 0, y = 0;                        // the data window's corner, where the layout records one
  int fullX = 0, fullY = 0, fullWidth = 0, fullHeight = 0;
  float pixelAspect = 1.0f;
  std::string dateTime;            // "YYYY:MM:DD HH:MM:SS", for formats that record one
  std::optional<int> compression;  // the format's level, else its default
  bool halfFloat = false;          // float samples stored as halves, by a writer that takes them
};

// Writes one file: Open, then WriteRows for each band from the top, then
// Close. Each returns false, with Error() saying why, on failure.
class ImageFileWriter {
 public:
  virtual ~ImageFileWriter() = default;

  // The format's name, for messages and for the rules that tell formats apart.
  virtual std::string FormatName() const = 0;
  virtual OutputLayout Layout(SampleType worldSamples) const = 0;
  // Whether the writer writes to a ByteSink; one that does not opens `path`
  // itself.
  virtual bool Streams() const = 0;
  // The levels --compression takes for this format, empty for none.
  virtual std::optional<std::pair<int, int>> CompressionLevels() const = 0;
  virtual bool Open(const std::string& path, ByteSink* sink, const OutputHeader& header) = 0;
  // The samples WriteRows takes once open: those asked, unless the format
  // narrowed them (JPEG holds 8 bits).
  virtual SampleType TakenSamples(SampleType asked) const { return asked; }
  // Whether float samples can be stored as 16-bit halves (OutputHeader::halfFloat).
  virtual bool TakesHalfFloats() const { return false; }
  // Rows [begin, end) of the image, in the taken samples and the layout's
  // channels.
  virtual bool WriteRows(int begin, int end, const void* samples) = 0;
  virtual bool Close() = 0;
  virtual std::string Error() const = 0;
};

// A writer for a file name, or why no format of the library writes it.
using WriterResult = sim::Result<std::unique_ptr<ImageFileWriter>>;

}  // namespace cli
