#include "image_formats.h"

#include <algorithm>
#include <array>
#include <optional>

#include "file_names.h"
#include "formats/exr_file.h"
#include "formats/png_file.h"
#include "formats/tiff_file.h"
#include "isolated_reading.h"
#include "openimageio_library.h"

namespace cli {
namespace {

struct OwnFormat {
  std::array<const char*, 2> extensions;
  std::unique_ptr<ImageFileReader> (*open)(const std::string& path, std::string& error);
  std::unique_ptr<ImageFileWriter> (*writer)();
};

constexpr std::array<OwnFormat, 3> kOwnFormats{{
    {{".png", ".png"}, &OpenPngFile, &MakePngWriter},
    {{".tif", ".tiff"}, &OpenTiffFile, &MakeTiffWriter},
    {{".exr", ".exr"}, &OpenExrFile, &MakeExrWriter},
}};

const OwnFormat* OwnFormatOf(const std::string& name) {
  const std::string extension = LowerCaseExtension(name);
  for (const OwnFormat& format : kOwnFormats) {
    if (std::find(format.extensions.begin(), format.extensions.end(), extension) !=
        format.extensions.end()) {
      return &format;
    }
  }
  return nullptr;
}

// One of our own readers that takes the file, skipping `tried`: nullptr with
// `error` empty when none does.
std::unique_ptr<ImageFileReader> OpenWithOwnReader(const std::string& path, const OwnFormat* tried,
                                                   std::string& error) {
  for (const OwnFormat& format : kOwnFormats) {
    if (&format == tried) continue;
    std::unique_ptr<ImageFileReader> reader = format.open(path, error);
    if (reader || !error.empty()) return reader;
  }
  return nullptr;
}

}  // namespace

// A file that the reader of its name's format does not take is found by its
// contents, as OpenImageIO finds it: one holding PNG, TIFF or EXR goes to our
// own readers, whose libraries meet damaged files safely where OpenImageIO's
// own TIFF reader reads past its buffers. Camera raw files, TIFF inside,
// stay with the raw reader their names pick. OpenImageIO reads in the
// decoder process: whatever a file makes it do stays there.
std::unique_ptr<ImageFileReader> OpenImageFile(const std::string& path, ImageLibrary library,
                                               std::string& error) {
  const OwnFormat* named = OwnFormatOf(path);
  if (named && library == ImageLibrary::kFormatsOwn) {
    std::unique_ptr<ImageFileReader> reader = named->open(path, error);
    if (reader || !error.empty()) return reader;
  }
  if (library == ImageLibrary::kFormatsOwn) {
    const std::optional<bool> asNamed = IsolatedReadsAsNamed(path, error);
    if (!asNamed.value_or(false)) {
      std::string ownError;
      std::unique_ptr<ImageFileReader> reader = OpenWithOwnReader(path, named, ownError);
      if (reader || !ownError.empty()) {
        error = ownError;
        return reader;
      }
      // The decoder's failure, or why it cannot start.
      if (!asNamed) return nullptr;
    }
  }
  return OpenIsolated(path, error);
}

std::unique_ptr<ImageFileWriter> ImageWriterFor(const std::string& name, ImageLibrary library,
                                                std::string& error) {
  if (const OwnFormat* format = OwnFormatOf(name); format && library == ImageLibrary::kFormatsOwn) {
    return format->writer();
  }
  const OpenImageIOFunctions* openImageIO = OpenImageIO(error);
  return openImageIO ? openImageIO->writerFor(name, error) : nullptr;
}

}  // namespace cli
