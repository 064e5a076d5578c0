/*
 * Reads and writes PNG files through libpng, turning its error jumps into a false return. A
 * session hands libpng its own address, through which KeepError stores the message and WriteToSink
 * finds the sink. Reading goes from the header to rows or a whole image, writing from the header
 * through image data to the end chunk. These steps use the session's pointers unchecked, so
 * Started() has to hold first.
 */
#include "formats/png_library.h"

#include <algorithm>
#include <bit>
#include <csetjmp>
#include <cstring>

#include "image_file.h"

namespace cli {
namespace {

constexpr png_alloc_size_t kLargestChunk = 8 << 20;
constexpr png_uint_32 kLongestSide = 1 << 20;

[[noreturn]] void KeepError(png_structp png, png_const_charp message) {
  auto& session = *static_cast<PngSession*>(png_get_error_ptr(png));
  // The last byte is left alone, so the zero it got at the start ends a message cut to 255
  // characters.
  std::strncpy(session.message, message ? message : "libpng error", sizeof session.message - 1);
  png_longjmp(png, 1);
}

void DropWarning(png_structp, png_const_charp) {}

void WriteToSink(png_structp png, png_bytep data, png_size_t size) {
  static_cast<PngSession*>(png_get_io_ptr(png))->sink->Write(data, size);
}

// Given no flush function, libpng would use its own, which takes the I/O pointer for a FILE; here
// that pointer is a session.
void FlushNothing(png_structp) {}

}  // namespace

PngSession::PngSession(std::FILE* stream) : file(stream) {
  png = png_create_read_struct(PNG_LIBPNG_VER_STRING, this, KeepError, DropWarning);
  if (png) info = png_create_info_struct(png);
  if (!Started()) {
    std::strcpy(message, "libpng could not start reading");
    return;
  }
  png_init_io(png, file);
  png_set_sig_bytes(png, 8);
  // Text and profiles are inflated no larger than this, and the image is
  // no wider or taller than the command reads: libpng sizes its rows by the
  // width before the command checks the image's size.
  png_set_chunk_malloc_max(png, kLargestChunk);
  png_set_user_limits(png, kLongestSide, kLongestSide);
}

PngSession::PngSession(ByteSink& into) : sink(&into) {
  png = png_create_write_struct(PNG_LIBPNG_VER_STRING, this, KeepError, DropWarning);
  if (png) info = png_create_info_struct(png);
  if (!Started()) {
    std::strcpy(message, "libpng could not start writing");
    return;
  }
  png_set_write_fn(png, this, WriteToSink, FlushNothing);
}

PngSession::~PngSession() {
  // A set `file` marks a reading session. It is closed even when libpng could not start; a sink is
  // left alone.
  if (file) {
    if (png) png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
  } else if (png) {
    png_destroy_write_struct(&png, &info);
  }
}

bool PngReadHeader(PngSession& session) {
  if (setjmp(png_jmpbuf(session.png))) return false;
  png_read_info(session.png, session.info);
  png_set_expand(session.png);
  if constexpr (std::endian::native == std::endian::little) png_set_swap(session.png);
  if (png_get_interlace_type(session.png, session.info) != PNG_INTERLACE_NONE) {
    png_set_interlace_handling(session.png);
  }
  // Applies the transforms asked for above, so it comes after them; from here `info` describes the
  // converted rows.
  png_read_update_info(session.png, session.info);
  return true;
}

bool PngReadRow(PngSession& session, unsigned char* row) {
  if (setjmp(png_jmpbuf(session.png))) return false;
  png_read_row(session.png, row, nullptr);
  return true;
}

bool PngReadImage(PngSession& session, unsigned char** rows) {
  if (setjmp(png_jmpbuf(session.png))) return false;
  png_read_image(session.png, rows);
  png_read_end(session.png, nullptr);
  return true;
}

bool PngWriteHeader(PngSession& session, const PngWriteSettings& settings) {
  if (setjmp(png_jmpbuf(session.png))) return false;
  png_set_IHDR(session.png, session.info, settings.width, settings.height, settings.bitDepth,
               settings.colorType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_set_oFFs(session.png, session.info, 0, 0, PNG_OFFSET_PIXEL);
  if (settings.ppuX != 0) {
    png_set_pHYs(session.png, session.info, settings.ppuX, settings.ppuY, PNG_RESOLUTION_UNKNOWN);
  }
  png_write_info(session.png, session.info);
  return true;
}

bool PngWriteImageData(PngSession& session, const unsigned char* data, std::size_t size,
                       std::size_t most) {
  if (setjmp(png_jmpbuf(session.png))) return false;
  static constexpr png_byte kIdat[] = "IDAT";
  // `most` has to be above 0 for the loop to advance. With 20 bytes and a `most` of 8 the chunks
  // hold 8, 8 and 4.
  for (std::size_t at = 0; at < size; at += most) {
    png_write_chunk(session.png, kIdat, data + at, std::min(most, size - at));
  }
  return true;
}

bool PngWriteEnd(PngSession& session) {
  if (setjmp(png_jmpbuf(session.png))) return false;
  // Written directly, since png_write_end reports an error when libpng's own row calls have
  // produced no IDAT.
  static constexpr png_byte kIend[] = "IEND";
  png_write_chunk(session.png, kIend, nullptr, 0);
  return true;
}

}  // namespace cli
