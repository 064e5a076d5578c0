#include "image_formats.h"

#include <algorithm>
#include <array>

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
  ReaderResult (*open)(const std::string& path);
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

// Whether an own reader settled the file: opened it, or failed on one of its
// format; else the file is left to another reader.
bool Settled(const ReaderResult& reader) { return !reader || *reader; }

// One of our own readers that takes the file, skipping `tried`: a null
// reader when none does.
ReaderResult OpenWithOwnReader(const std::string& path, const OwnFormat* tried) {
  for (const OwnFormat& format : kOwnFormats) {
    if (&format == tried) continue;
    ReaderResult reader = format.open(path);
    if (Settled(reader)) return reader;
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
ReaderResult OpenImageFile(const std::string& path, ImageLibrary library) {
  if (library == ImageLibrary::kOpenImageIO) return OpenIsolated(path);
  const OwnFormat* named = OwnFormatOf(path);
  if (named) {
    ReaderResult reader = named->open(path);
    if (Settled(reader)) return reader;
  }
  const sim::Result<bool> asNamed = IsolatedReadsAsNamed(path);
  if (!asNamed || !*asNamed) {
    ReaderResult reader = OpenWithOwnReader(path, named);
    if (Settled(reader)) return reader;
    // The decoder's failure, or why it cannot start.
    if (!asNamed) return sim::Failure{asNamed.Error()};
  }
  return OpenIsolated(path);
}

WriterResult ImageWriterFor(const std::string& name, ImageLibrary library) {
  if (const OwnFormat* format = OwnFormatOf(name); format && library == ImageLibrary::kFormatsOwn) {
    return format->writer();
  }
  const sim::Result<const OpenImageIOFunctions*> openImageIO = OpenImageIO();
  if (!openImageIO) return sim::Failure{openImageIO.Error()};
  return openImageIO->writerFor(name);
}

}  // namespace cli
