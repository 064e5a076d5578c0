// libpng behind calls that return false instead of jumping. libpng reports
// an error by longjmp to the last setjmp; each call here sets its own and
// runs nothing but C between it and libpng, so the jump passes no C++ frame
// with a destructor. Warnings are dropped: nothing reaches standard error.
#pragma once

#include <png.h>

#include <cstddef>
#include <cstdio>

namespace cli {

class ByteSink;

// One file being read or written, released with it. libpng keeps its
// address, so a session stays where it was made.
struct PngSession {
  // Reading `file`, positioned after the eight bytes of the signature, which
  // the session closes; or writing into `sink`.
  explicit PngSession(std::FILE* file);
  explicit PngSession(ByteSink& sink);
  PngSession(const PngSession&) = delete;
  PngSession& operator=(const PngSession&) = delete;
  ~PngSession();

  // False, with `message` saying why, when libpng could not start.
  bool Started() const { return png && info; }

  png_structp png = nullptr;
  png_infop info = nullptr;
  std::FILE* file = nullptr;
  ByteSink* sink = nullptr;
  char message[256] = {};  // the library's words for its last error
};

// The header chunks, and the transforms that give the samples in 8 or 16
// native-endian bits: palettes and grey below 8 bits expanded, tRNS as an
// alpha channel; interlaced files delivered in whole rows.
bool PngReadHeader(PngSession& session);
bool PngReadRow(PngSession& session, unsigned char* row);
// The whole image, for interlaced files, and the chunks after it.
bool PngReadImage(PngSession& session, unsigned char** rows);

// A `ppuX` of 0 writes no pHYs chunk.
struct PngWriteSettings {
  png_uint_32 width = 0, height = 0;
  int bitDepth = 8;
  int colorType = PNG_COLOR_TYPE_RGB_ALPHA;
  png_uint_32 ppuX = 0, ppuY = 0;
};
// The chunks ahead of the image data.
bool PngWriteHeader(PngSession& session, const PngWriteSettings& settings);
// Chunks after the header: the image data, encoded by the caller, in IDAT
// chunks of at most `most` bytes each; then the end.
bool PngWriteImageData(PngSession& session, const unsigned char* data, std::size_t size,
                       std::size_t most);
bool PngWriteEnd(PngSession& session);

}  // namespace cli
