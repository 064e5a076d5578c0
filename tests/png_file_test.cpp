// PNG files through libpng read as OpenImageIO reads them, and files our
// writer makes read back as those of OpenImageIO's writer.
#include "formats/png_file.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "image_file_paths.h"

// OpenImageIO's reader meets a damaged PNG by a longjmp through its own
// frames, which skips the destructor of the error text it just made; the
// leak checker is told so here, as the command's tests tell it.
extern "C" __attribute__((used)) const char* __lsan_default_suppressions() {
  // A suppression is one line of "leak:" and a piece of a function's name. The version in the
  // namespace is part of that piece, so it has to match the linked library's namespace or the
  // suppression matches nothing.
  return "leak:OpenImageIO_v2_4::ImageInput::geterror\n";
}

namespace {

using cli::OutputHeader;
using cli::SampleType;
using image_file_paths::Encode;
using image_file_paths::ExpectSameHeader;
using image_file_paths::ExpectSameReading;
using image_file_paths::Opened;
using image_file_paths::ReadAll;
using Bytes = std::vector<unsigned char>;

using image_file_paths::TemporaryDirectory;
using image_file_paths::WriteFile;

// A fixture as libpng writes it. The rows are a pseudo-random pattern
// unless `row` fills them (bytes as they stand in the file).
struct Fixture {
  // LeadingChannelsInAnyBands has 13 and 11 written into its sizes, so a change here means a
  // change there. The odd width also leaves a partly used last byte in rows under 8 bits: 13
  // pixels at 1 bit take 2 bytes.
  int width = 13, height = 11;
  int colorType = PNG_COLOR_TYPE_RGB;
  int bitDepth = 8;
  bool interlaced = false;
  // What goes into it follows the colour type: alphas for the first palette entries, or one key
  // colour for grey and RGB.
  bool transparency = false;                              // a tRNS chunk
  std::function<void(png_structp, png_infop)> chunks;     // ahead of the image data
  std::function<void(png_structp, png_infop)> endChunks;  // after it
  // Gets the row already filled and with the tRNS keys in place, so it may change part of it or
  // all of it.
  std::function<void(int y, Bytes& row)> row;
};

// libpng hands over the file in pieces, in order. The I/O pointer is the vector given to
// png_set_write_fn, which must outlive the writing.
void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
  auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + size);
}

// Goes through libpng in the order it asks for: IHDR, then PLTE and tRNS, then the caller's
// chunks, png_write_info, the image, the end chunks and png_write_end. A chunk set on `info` after
// png_write_info would miss its place ahead of the image data.
Bytes Written(const Fixture& f) {
  Bytes out;
  // With no error functions and no setjmp, a fixture that libpng refuses ends the whole test
  // program instead of failing one test.
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  // A second info struct keeps the chunks meant for after the image apart: png_write_info sees
  // `info`, png_write_end sees `end`.
  png_infop end = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendBytes, nullptr);
  png_set_IHDR(png, info, f.width, f.height, f.bitDepth, f.colorType,
               f.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette(256);
  for (int i = 0; i < 256; ++i) {
    // Red equals the index, so no two entries are alike and a wrong index shows as a wrong colour.
    // The products wrap at 256: entry 40 is 40, 215, 24.
    palette[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i),
                  static_cast<png_byte>(i * 7)};
  }
  if (f.colorType == PNG_COLOR_TYPE_PALETTE) {
    // One entry for each value the depth can hold, 4 at 2 bits, so whatever index the
    // pseudo-random bits form has a colour.
    png_set_PLTE(png, info, palette.data(), 1 << f.bitDepth);
  }
  std::vector<png_byte> alphas(256);
  // Wraps at 256 as well, which gives alphas in no simple order: 0, 37, 74 and so on up to 222 for
  // entry 6, then 3 for entry 7.
  for (int i = 0; i < 256; ++i) alphas[i] = static_cast<png_byte>(i * 37);
  png_color_16 key{};
  key.gray = 1;
  key.red = 1;
  key.green = 2;
  key.blue = 3;
  if (f.transparency) {
    // A palette gets at most 16 alphas, and 2 at 1 bit, where there are just 2 entries; entries
    // past the list are opaque. For the other colour types the count is 0 and the key colour is
    // what libpng writes.
    png_set_tRNS(png, info, alphas.data(),
                 f.colorType == PNG_COLOR_TYPE_PALETTE ? std::min(16, 1 << f.bitDepth) : 0, &key);
  }
  if (f.chunks) f.chunks(png, info);
  png_write_info(png, info);
  // No transformations are set, so this is the packed length of a row as the file stores it: 13
  // pixels at 4 bits take 7 bytes.
  const std::size_t rowBytes = png_get_rowbytes(png, info);
  std::vector<Bytes> rows(static_cast<std::size_t>(f.height), Bytes(rowBytes));
  // The fixed seed makes a fixture the same bytes on every run.
  std::uint32_t state = 12345;
  for (int y = 0; y < f.height; ++y) {
    for (unsigned char& b : rows[y]) {
      // Unsigned arithmetic wraps by definition here. The byte is taken from bits 16 to 23, as the
      // lowest bits of such a generator repeat after short cycles.
      state = state * 1103515245u + 12345u;
      b = static_cast<unsigned char>(state >> 16);
    }
    // The tRNS keys (grey 1, colour 1,2,3) appear at 8 bits and below in the
    // first row, at 16 bits in the second.
    static const Bytes kKeys8{1, 2, 3}, kKeys16{0, 1, 0, 2, 0, 3};
    // At 2 bits the leading byte 1 unpacks to the pixels 0, 0, 0, 1, so the fourth one matches
    // grey key 1. At 16 bits the bytes 0, 1 make one sample of value 1.
    const Bytes& keys = y == 0 ? kKeys8 : kKeys16;
    // Rows too short for the keys keep their pattern: 13 pixels at 1 bit are 2 bytes, fewer than
    // the 3 of the first row's keys.
    if (y < 2 && rows[y].size() >= keys.size()) {
      std::copy(keys.begin(), keys.end(), rows[y].begin());
    }
    // Runs last, so a fixture that fills its own rows also overwrites the keys, as the cases that
    // go through every value need.
    if (f.row) f.row(y, rows[y]);
  }
  std::vector<png_bytep> pointers;
  for (Bytes& r : rows) pointers.push_back(r.data());
  // An interlaced image is written in several passes over the same rows, which is why all of them
  // are built and kept before this call.
  png_write_image(png, pointers.data());
  if (f.endChunks) f.endChunks(png, end);
  png_write_end(png, end);
  // Goes ahead of the write struct, because png_destroy_write_struct frees one info struct and
  // sets `png` to null.
  png_destroy_info_struct(png, &end);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Takes ints so that a braced list can mix characters, numbers and variables; a list of png_byte
// would reject the int variables as narrowing.
std::vector<png_byte> Exif(const std::vector<int>& bytes) {
  return std::vector<png_byte>(bytes.begin(), bytes.end());
}

// An eXIf of one entry: tag 274, the given type, count 1, value `v`.
std::vector<png_byte> OrientationExif(bool little, int type, int v) {
  if (little) {
    // 26 bytes: an 8-byte header pointing at offset 8, the entry count, one 12-byte entry (tag
    // 0x0112, type, count, value) and a zero offset for the next directory. Type 3 is SHORT and 4
    // is LONG. The value is stored low byte first, so `v` reads the same as either type.
    return Exif(
        {'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0, 0x12, 1, type, 0, 1, 0, 0, 0, v, 0, 0, 0, 0, 0, 0, 0});
  }
  // Big-endian, a SHORT fills the first two of the four value bytes, hence 0, v, 0, 0. This layout
  // holds for type 3; read as a LONG it would be v * 65536.
  return Exif(
      {'M', 'M', 0, 42, 0, 0, 0, 8, 0, 1, 1, 0x12, 0, type, 0, 0, 0, 1, 0, v, 0, 0, 0, 0, 0, 0});
}

std::function<void(png_structp, png_infop)> WithExif(std::vector<png_byte> exif) {
  // The bytes are captured by value, as the function runs later, inside Written, when the caller's
  // vector may be gone. The const_cast is there because captures are const and libpng's parameter
  // is not.
  return [exif](png_structp png, png_infop info) {
    png_set_eXIf_1(png, info, static_cast<png_uint_32>(exif.size()),
                   const_cast<png_bytep>(exif.data()));
  };
}

// `compression` also picks the kind of chunk: PNG_TEXT_COMPRESSION_NONE makes a tEXt, the PNG_ITXT
// values an iTXt, plain or compressed.
std::function<void(png_structp, png_infop)> WithText(std::string key, std::string text,
                                                     int compression = PNG_TEXT_COMPRESSION_NONE) {
  return [=](png_structp png, png_infop info) {
    png_text chunk{};
    chunk.compression = compression;
    chunk.key = const_cast<char*>(key.c_str());
    chunk.text = const_cast<char*>(text.c_str());
    // `chunk` may be a local because libpng copies the key and the text into the info struct.
    png_set_text(png, info, &chunk, 1);
  };
}

// Chunks of a PNG file: where each starts, its type.
struct Chunk {
  // `at` is the offset of the chunk's length field and `length` counts the data alone. So the data
  // begins at at + 8, the CRC at at + 8 + length, and the next chunk at at + 12 + length.
  std::size_t at, length;
  std::string type;
};

// Walks from the end of the 8-byte signature by the stored lengths: IHDR is at 8 with 13 data
// bytes, so the next chunk is at 33. CRCs are not looked at, and a length is not held against the
// file's size, so a caller that reads chunk data must pass a whole file.
std::vector<Chunk> ChunksOf(const Bytes& png) {
  std::vector<Chunk> chunks;
  for (std::size_t at = 8; at + 12 <= png.size();) {
    // The first byte is widened before its shift, as a byte of 128 or more shifted by 24 does not
    // fit an int.
    const std::size_t length =
        std::size_t{png[at]} << 24 | png[at + 1] << 16 | png[at + 2] << 8 | png[at + 3];
    chunks.push_back({at, length, std::string(png.begin() + at + 4, png.begin() + at + 8)});
    at += 12 + length;
  }
  return chunks;
}

Chunk First(const Bytes& png, const std::string& type) {
  for (const Chunk& chunk : ChunksOf(png)) {
    if (chunk.type == type) return chunk;
  }
  // A miss marks the running test as failed but does not stop it: the caller goes on with offset
  // 0.
  ADD_FAILURE() << "no " << type << " chunk";
  return {0, 0, ""};
}

// Builds a chunk whose length and CRC are right, so that a test can place odd content without a
// checksum error getting in first.
Bytes ChunkBytes(const std::string& type, const Bytes& data) {
  Bytes chunk;
  for (int shift : {24, 16, 8, 0}) {
    chunk.push_back(static_cast<unsigned char>(data.size() >> shift));
  }
  chunk.insert(chunk.end(), type.begin(), type.end());
  chunk.insert(chunk.end(), data.begin(), data.end());
  // The CRC covers the type and the data but not the length, hence the step over the first 4
  // bytes.
  const uLong crc =
      crc32(crc32(0, nullptr, 0), chunk.data() + 4, static_cast<uInt>(chunk.size() - 4));
  for (int shift : {24, 16, 8, 0}) chunk.push_back(static_cast<unsigned char>(crc >> shift));
  return chunk;
}

// Works on its own copy, like Flipped and Cut, so the caller's file stays whole. `at` should be
// the start of a chunk if the new bytes are to stand between two chunks.
Bytes Inserted(Bytes png, std::size_t at, const Bytes& bytes) {
  png.insert(png.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.end());
  return png;
}

// A CRC catches any single changed bit, so one flip inside a chunk's type, data or CRC is enough
// to make the check fail.
Bytes Flipped(Bytes png, std::size_t at) {
  png[at] ^= 0x01;
  return png;
}

Bytes Cut(Bytes png, std::size_t size) {
  // `size` must not exceed the file's, since resize would then pad it with zeros.
  png.resize(size);
  return png;
}

// 64 rows of 193 bytes, filter byte included, are 12352 bytes of noise that hardly shrink. That
// keeps the image data longer than the 50 and 100 byte offsets at which the damage tests flip or
// cut it.
Bytes Big() {
  Fixture f;
  f.width = 64;
  f.height = 64;
  return Written(f);
}

Bytes BigInterlaced() {
  Fixture f;
  f.width = 64;
  f.height = 64;
  f.interlaced = true;
  return Written(f);
}

struct ReadCase {
  const char* name;
  // A function rather than the bytes, so a file is made inside the test that needs it, where a
  // failure in First is recorded against that test.
  std::function<Bytes()> file;
};

Fixture Layout(int colorType, int bitDepth, bool transparency = false, bool interlaced = false) {
  Fixture f;
  f.colorType = colorType;
  f.bitDepth = bitDepth;
  f.transparency = transparency;
  f.interlaced = interlaced;
  return f;
}

Fixture WithChunks(std::function<void(png_structp, png_infop)> chunks) {
  Fixture f;
  f.chunks = std::move(chunks);
  return f;
}

// The numbers are pixels per unit, so the pixel's shape is their inverse: 100 across and 200 down
// give pixels 1/100 wide and 1/200 high, twice as wide as tall.
std::function<Bytes()> Physical(png_uint_32 x, png_uint_32 y, int unit) {
  return [=] {
    return Written(WithChunks([=](png_structp p, png_infop i) { png_set_pHYs(p, i, x, y, unit); }));
  };
}

std::function<Bytes()> Offset(png_int_32 x, png_int_32 y, int unit) {
  return [=] {
    return Written(WithChunks([=](png_structp p, png_infop i) { png_set_oFFs(p, i, x, y, unit); }));
  };
}

const std::vector<ReadCase>& ReadCases() {
  // CaseName turns the names into test ids, so two names must differ in more than their
  // punctuation.
  static const std::vector<ReadCase> cases{
      {"grey 8", [] { return Written(Layout(PNG_COLOR_TYPE_GRAY, 8)); }},
      {"grey 16", [] { return Written(Layout(PNG_COLOR_TYPE_GRAY, 16)); }},
      {"grey 1", [] { return Written(Layout(PNG_COLOR_TYPE_GRAY, 1)); }},
      {"grey 2", [] { return Written(Layout(PNG_COLOR_TYPE_GRAY, 2)); }},
      {"grey 4", [] { return Written(Layout(PNG_COLOR_TYPE_GRAY, 4)); }},
      {"grey 8 with tRNS", [] { return Written(Layout(PNG_COLOR_TYPE_GRAY, 8, true)); }},
      {"grey 2 with tRNS", [] { return Written(Layout(PNG_COLOR_TYPE_GRAY, 2, true)); }},
      {"grey 16 with tRNS", [] { return Written(Layout(PNG_COLOR_TYPE_GRAY, 16, true)); }},
      {"grey+alpha 8", [] { return Written(Layout(PNG_COLOR_TYPE_GRAY_ALPHA, 8)); }},
      {"grey+alpha 16", [] { return Written(Layout(PNG_COLOR_TYPE_GRAY_ALPHA, 16)); }},
      {"RGB 8", [] { return Written(Layout(PNG_COLOR_TYPE_RGB, 8)); }},
      {"RGB 16", [] { return Written(Layout(PNG_COLOR_TYPE_RGB, 16)); }},
      {"RGB 8 with tRNS", [] { return Written(Layout(PNG_COLOR_TYPE_RGB, 8, true)); }},
      {"RGB 16 with tRNS", [] { return Written(Layout(PNG_COLOR_TYPE_RGB, 16, true)); }},
      {"RGBA 8", [] { return Written(Layout(PNG_COLOR_TYPE_RGB_ALPHA, 8)); }},
      {"RGBA 16", [] { return Written(Layout(PNG_COLOR_TYPE_RGB_ALPHA, 16)); }},
      {"palette 1", [] { return Written(Layout(PNG_COLOR_TYPE_PALETTE, 1)); }},
      {"palette 2", [] { return Written(Layout(PNG_COLOR_TYPE_PALETTE, 2)); }},
      {"palette 4", [] { return Written(Layout(PNG_COLOR_TYPE_PALETTE, 4)); }},
      {"palette 8", [] { return Written(Layout(PNG_COLOR_TYPE_PALETTE, 8)); }},
      {"palette 4 with tRNS", [] { return Written(Layout(PNG_COLOR_TYPE_PALETTE, 4, true)); }},
      {"palette 8 with tRNS", [] { return Written(Layout(PNG_COLOR_TYPE_PALETTE, 8, true)); }},
      {"interlaced RGBA 8",
       [] { return Written(Layout(PNG_COLOR_TYPE_RGB_ALPHA, 8, false, true)); }},
      {"interlaced grey 16", [] { return Written(Layout(PNG_COLOR_TYPE_GRAY, 16, false, true)); }},
      {"interlaced palette 2 with tRNS",
       [] { return Written(Layout(PNG_COLOR_TYPE_PALETTE, 2, true, true)); }},
      {"interlaced 64x64", BigInterlaced},
      {"1x1",
       [] {
         Fixture f = Layout(PNG_COLOR_TYPE_RGB_ALPHA, 16);
         f.width = f.height = 1;
         return Written(f);
       }},
      // Every 8-bit and every 16-bit value, for the conversions to float.
      {"every 8-bit value",
       [] {
         Fixture f = Layout(PNG_COLOR_TYPE_GRAY, 8);
         f.width = 256;
         f.height = 1;
         f.row = [](int, Bytes& row) {
           // One row of 256 grey samples: the pixel at column i has the value i.
           for (int i = 0; i < 256; ++i) row[i] = static_cast<unsigned char>(i);
         };
         return Written(f);
       }},
      {"every 16-bit value",
       [] {
         Fixture f = Layout(PNG_COLOR_TYPE_GRAY, 16);
         f.width = f.height = 256;
         f.row = [](int y, Bytes& row) {
           for (int x = 0; x < 256; ++x) {
             // PNG stores 16-bit samples high byte first, so the pixel at column x of row y is 256
             // * y + x: column 5 of row 2 is 517. The 256 by 256 pixels thus hold each of the
             // 65536 values once.
             row[2 * x] = static_cast<unsigned char>(y);
             row[2 * x + 1] = static_cast<unsigned char>(x);
           }
         };
         return Written(f);
       }},
      {"pHYs 2:1 of unknown unit", Physical(100, 200, PNG_RESOLUTION_UNKNOWN)},
      {"pHYs 1:2 per metre", Physical(3000, 1500, PNG_RESOLUTION_METER)},
      {"pHYs 2746:3000", Physical(2746, 3000, PNG_RESOLUTION_UNKNOWN)},
      {"pHYs square", Physical(72, 72, PNG_RESOLUTION_METER)},
      {"pHYs of no width", Physical(0, 100, PNG_RESOLUTION_UNKNOWN)},
      {"pHYs of no height", Physical(100, 0, PNG_RESOLUTION_UNKNOWN)},
      {"oFFs in pixels", Offset(3, -5, PNG_OFFSET_PIXEL)},
      {"oFFs in micrometres", Offset(3, 5, PNG_OFFSET_MICROMETER)},
      {"eXIf orientation 6, little-endian",
       [] { return Written(WithChunks(WithExif(OrientationExif(true, 3, 6)))); }},
      {"eXIf orientation 8, big-endian",
       [] { return Written(WithChunks(WithExif(OrientationExif(false, 3, 8)))); }},
      {"eXIf orientation 9",
       [] { return Written(WithChunks(WithExif(OrientationExif(true, 3, 9)))); }},
      {"eXIf without orientation",
       [] {
         // The one entry is tag 0x011a of type 5, a RATIONAL. Its 8 bytes do not fit the entry, so
         // the value field holds the offset 26, just past the directory (8 + 2 + 12 + 4), where
         // 72/1 is stored.
         return Written(WithChunks(
             WithExif(Exif({'I', 'I', 42, 0, 8, 0, 0, 0, 1, 0,  0x1a, 1, 5, 0, 1, 0, 0,
                            0,   26,  0,  0, 0, 0, 0, 0, 0, 72, 0,    0, 0, 1, 0, 0, 0}))));
       }},
      {"eXIf after the image data",
       [] {
         Fixture f;
         f.endChunks = WithExif(OrientationExif(true, 3, 6));
         return Written(f);
       }},
      {"orientation text after the image data",
       [] {
         Fixture f;
         // The same text ahead of the image data makes the reader leave the file to OpenImageIO,
         // as LeavesOtherFilesToTheImageLibrary checks; here its place is what differs.
         f.endChunks = WithText("Orientation", "6");
         return Written(f);
       }},
      {"harmless text", [] { return Written(WithChunks(WithText("Comment", "an orientation"))); }},
      {"XMP without orientation",
       [] {
         // Stored as a compressed iTXt, while the XMP packet that does hold an orientation, in a
         // later test, is stored plain.
         return Written(
             WithChunks(WithText("XML:com.adobe.xmp", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>",
                                 PNG_ITXT_COMPRESSION_zTXt)));
       }},
      {"gAMA, cHRM, sRGB, sBIT, bKGD, tIME",
       [] {
         return Written(WithChunks([](png_structp p, png_infop i) {
           png_set_gAMA(p, i, 1 / 2.2);
           png_set_cHRM(p, i, 0.3127, 0.329, 0.64, 0.33, 0.3, 0.6, 0.15, 0.06);
           png_set_sRGB(p, i, PNG_sRGB_INTENT_PERCEPTUAL);
           png_color_8 bits{5, 6, 5, 0, 0};
           png_set_sBIT(p, i, &bits);
           png_color_16 background{0, 10, 20, 30, 0};
           png_set_bKGD(p, i, &background);
           png_time time{2020, 1, 2, 3, 4, 5};
           png_set_tIME(p, i, &time);
         }));
       }},
      {"gAMA 1.0 on 16 bits",
       [] {
         // Written out in full because WithChunks starts from the default fixture of 8-bit RGB.
         Fixture f = Layout(PNG_COLOR_TYPE_RGB_ALPHA, 16);
         f.chunks = [](png_structp p, png_infop i) { png_set_gAMA(p, i, 1.0); };
         return Written(f);
       }},
      // Damage libpng takes in its stride, as OpenImageIO does.
      {"CRC error in a text chunk",
       [] {
         const Bytes png = Written(WithChunks(WithText("Comment", "hello")));
         // Offset 9 is the second data byte, the first "o" of "Comment". It turns into "n" while
         // the stored CRC stays as it was.
         return Flipped(png, First(png, "tEXt").at + 9);
       }},
      {"no IEND",
       [] {
         const Bytes png = Big();
         // Cuts exactly between two chunks, so the image data before it is complete and just the
         // end marker is gone.
         return Cut(png, First(png, "IEND").at);
       }},
      {"unknown critical chunk after the image data",
       [] {
         const Bytes png = Big();
         // The capital first letter of the type marks a chunk as critical. The same chunk ahead of
         // the image data makes reading fail, see DamagedFilesFail.
         return Inserted(png, First(png, "IEND").at, ChunkBytes("ABCD", {1}));
       }},
      {"junk after IEND",
       [] {
         Bytes png = Big();
         png.insert(png.end(), {'j', 'u', 'n', 'k'});
         return png;
       }},
      {"IDAT past the image data",
       [] {
         const Bytes png = Big();
         // The extra chunk has a right CRC and directly follows the real image data, so it belongs
         // to the same run of IDATs although the zlib stream has already ended.
         return Inserted(png, First(png, "IEND").at, ChunkBytes("IDAT", {'j', 'u', 'n', 'k'}));
       }},
      {"interlaced, bad CRC after the image data",
       [] {
         const Bytes png = BigInterlaced();
         // In the built chunk the length and type take 8 bytes, so offset 9 is the zero between
         // "a" and "b". Flipping it leaves the CRC wrong.
         return Inserted(png, First(png, "IEND").at, Flipped(ChunkBytes("tEXt", {'a', 0, 'b'}), 9));
       }},
  };
  return cases;
}

// GoogleTest finds this by the argument's type and prints the name for a failing case instead of
// the struct's raw bytes.
void PrintTo(const ReadCase& c, std::ostream* out) { *out << c.name; }

// The parameterised tests run as Files/PngReading; the plain TESTs that use the same name form a
// suite of their own.
class PngReading : public testing::TestWithParam<ReadCase> {};

TEST_P(PngReading, GivesWhatTheImageLibraryGives) {
  const TemporaryDirectory directory;
  const std::string path = directory.File("in.png");
  WriteFile(path, GetParam().file());
  ExpectSameReading(path, cli::OpenPngFile);
}

std::string CaseName(const char* name) {
  std::string id;
  // GoogleTest takes letters, digits and underscores in a parameter's name: "pHYs 2:1 of unknown
  // unit" becomes "pHYs_2_1_of_unknown_unit". The cast is needed because isalnum is undefined for
  // negative char values.
  for (const char* c = name; *c; ++c) id += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
  return id;
}

INSTANTIATE_TEST_SUITE_P(Files, PngReading, testing::ValuesIn(ReadCases()),
                         [](const testing::TestParamInfo<ReadCase>& info) {
                           return CaseName(info.param.name);
                         });

// Fewer channels than the file has, in bands of one row and of the whole
// image.
TEST(PngReading, LeadingChannelsInAnyBands) {
  const TemporaryDirectory directory;
  const std::string path = directory.File("in.png");
  WriteFile(path, Written(Layout(PNG_COLOR_TYPE_RGB_ALPHA, 16)));
  for (const SampleType type : {SampleType::k16, SampleType::kFloat}) {
    for (const int bandRows : {1, 11}) {
      // Both readers are opened anew for each type and band size, so that every run begins at the
      // first row.
      const auto own = Opened(cli::OpenPngFile(path));
      const auto library = Opened(cli::OpenWithOpenImageIO(path));
      ASSERT_TRUE(own && library);
      // 13 pixels of 3 of the file's 4 channels: 78 bytes a row at 16 bits. The samples are
      // expected close together, with no gap where the alpha was.
      const std::size_t row = 13 * 3 * cli::SampleBytes(type);
      Bytes a(row * 11), b(row * 11);
      for (int begin = 0; begin < 11; begin += bandRows) {
        // Both band sizes divide 11, so the limit matters once a size is added that does not.
        const int end = std::min(11, begin + bandRows);
        ASSERT_TRUE(own->ReadRows(begin, end, 3, type, a.data() + row * begin)) << own->Error();
        ASSERT_TRUE(library->ReadRows(begin, end, 3, type, b.data() + row * begin));
      }
      EXPECT_EQ(a, b) << "bands of " << bandRows << " rows as type " << int(type);
      EXPECT_TRUE(own->Finish());
    }
  }
}

// Files whose metadata OpenImageIO reads in ways this reader does not
// follow, and files of other formats under the name: left to OpenImageIO,
// with no error.
TEST(PngReading, LeavesOtherFilesToTheImageLibrary) {
  // The eXIf cases differ from the ones read above in one point each: the orientation has type 4
  // instead of 3, or stands twice, first as 6 and then as 3.
  const std::vector<std::pair<const char*, Bytes>> files{
      {"a JPEG", {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0, 1, 1, 0, 0, 1, 0, 1}},
      {"a text file", {'h', 'e', 'l', 'l', 'o', '\n'}},
      {"empty", {}},
      {"Orientation text", Written(WithChunks(WithText("Orientation", "6")))},
      {"orientation text of another case", Written(WithChunks(WithText("orientation", "3")))},
      {"PixelAspectRatio text", Written(WithChunks(WithText("PixelAspectRatio", "2")))},
      {"image name text", Written(WithChunks(WithText("oiio:subimagename", "a")))},
      {"XMP orientation",
       Written(WithChunks(WithText("XML:com.adobe.xmp", "<tiff:Orientation>8</tiff:Orientation>",
                                   PNG_ITXT_COMPRESSION_NONE)))},
      {"exif as text", Written(WithChunks(WithText("Raw profile type exif", "\nexif\n0\n")))},
      {"eXIf orientation as LONG", Written(WithChunks(WithExif(OrientationExif(true, 4, 6))))},
      {"eXIf orientation twice",
       Written(WithChunks(
           WithExif(Exif({'I', 'I', 42, 0,    8, 0, 0, 0, 2, 0, 0x12, 1, 3, 0, 1, 0, 0, 0, 6,
                          0,   0,   0,  0x12, 1, 3, 0, 1, 0, 0, 0,    3, 0, 0, 0, 0, 0, 0, 0}))))},
  };
  const TemporaryDirectory directory;
  for (const auto& [name, bytes] : files) {
    const std::string path = directory.File("in.png");
    WriteFile(path, bytes);
    const cli::ReaderResult own = cli::OpenPngFile(path);
    // A result has three outcomes: an error, a reader, or success with a null reader. The last
    // means the file is left to someone else, and it is what these files must give.
    EXPECT_TRUE(own && !*own) << name << ": " << own.Error();
  }
}

// Damaged files fail with libpng's words, at the header or at the rows, as
// they fail through OpenImageIO; never a crash.
TEST(PngReading, DamagedFilesFail) {
  // The offsets follow from the IHDR chunk: its length is at 8, its type at 12, its 13 data bytes
  // at 16, its CRC at 29, and the next chunk begins at 33. So a cut at 20 leaves just the width,
  // and a flip at 29 hits the CRC.
  const std::vector<std::pair<const char*, Bytes>> files{
      {"signature only", Cut(Big(), 8)},
      {"cut in the header", Cut(Big(), 20)},
      {"IHDR CRC error", Flipped(Big(), 29)},
      {"zero width",
       [] {
         Bytes png = Big();
         const Bytes header(png.begin() + 16, png.begin() + 29);
         Bytes zero = header;
         // The width is the first 4 bytes of the header data. The chunk is then built anew with a
         // matching CRC, so that the zero width is the cause of the failure and not a checksum.
         std::fill_n(zero.begin(), 4, 0);
         const Bytes chunk = ChunkBytes("IHDR", zero);
         // The new chunk is 25 bytes like the old one, so it goes over it in place.
         std::copy(chunk.begin(), chunk.end(), png.begin() + 8);
         return png;
       }()},
      {"unknown critical chunk ahead of the image data",
       Inserted(Big(), 33, ChunkBytes("ABCD", {1}))},
      {"cut in the image data",
       [] {
         const Bytes png = Big();
         // Leaves 92 bytes of image data, as the chunk's length and type take the first 8 of the
         // 100.
         return Cut(png, First(png, "IDAT").at + 100);
       }()},
      {"IDAT CRC error",
       [] {
         const Bytes png = Big();
         return Flipped(png, First(png, "IDAT").at + 50);
       }()},
      {"interlaced, cut in the image data",
       [] {
         const Bytes png = BigInterlaced();
         return Cut(png, First(png, "IDAT").at + 100);
       }()},
      {"interlaced, no IEND",
       [] {
         const Bytes png = BigInterlaced();
         // The non-interlaced file cut at the same place is among the cases that read as through
         // OpenImageIO; this one is expected to fail.
         return Cut(png, First(png, "IEND").at);
       }()},
  };
  const TemporaryDirectory directory;
  for (const auto& [name, bytes] : files) {
    const std::string path = directory.File("in.png");
    WriteFile(path, bytes);
    for (const image_file_paths::Opener& open :
         {image_file_paths::Opener(cli::OpenPngFile),
          image_file_paths::Opener(cli::OpenWithOpenImageIO)}) {
      const cli::ReaderResult reader = open(path);
      // A null reader counts as a failure to open here, but it must come with an error text. A
      // damaged file that was silently left to OpenImageIO would therefore fail this test.
      if (!reader || !*reader) {
        EXPECT_NE(reader.Error(), "") << name;
        continue;
      }
      const cli::ImageHeader& h = reader->Header();
      std::vector<float> samples(static_cast<std::size_t>(h.width) * h.height * h.channels);
      // The whole image is asked for at once, so damage anywhere in the rows has to show in this
      // call.
      EXPECT_FALSE(reader->ReadRows(0, h.height, h.channels, SampleType::kFloat, samples.data()))
          << name;
      EXPECT_NE(reader->Error(), "") << name;
    }
  }
}

// Writing: the same samples and settings through our writer and through
// OpenImageIO's read back alike through OpenImageIO.
struct WriteCase {
  // Serves as the test id without going through CaseName, so it may hold letters, digits and
  // underscores alone.
  const char* name;
  SampleType world;
  float pixelAspect;
  // Unset means the writer's own default level.
  std::optional<int> compression;
  int width, height;
};

WriteCase Case(const char* name, SampleType world, float pixelAspect = 1.0f,
               std::optional<int> compression = std::nullopt, int width = 37, int height = 23) {
  return {name, world, pixelAspect, compression, width, height};
}

void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.name; }

class PngWriting : public testing::TestWithParam<WriteCase> {};

Bytes Samples(const OutputHeader& header) {
  // Four channels of any byte value. The header's sample type must be set before, as it decides
  // the size.
  Bytes samples(static_cast<std::size_t>(header.width) * header.height * 4 *
                cli::SampleBytes(header.sampleType));
  std::uint32_t state = 99;
  for (unsigned char& b : samples) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<unsigned char>(state >> 24);
  }
  return samples;
}

TEST_P(PngWriting, ReadsBackAsTheImageLibrarysFile) {
  const WriteCase& c = GetParam();
  const std::unique_ptr<cli::ImageFileWriter> own = cli::MakePngWriter();
  const cli::WriterResult library = cli::OpenImageIOWriterFor("x.png");
  ASSERT_TRUE(library) << library.Error();
  // The layout is what a writer asks to be handed for a given world type. Both must ask for the
  // same, since one sample buffer is built from it and given to both.
  const cli::OutputLayout layout = own->Layout(c.world), libraryLayout = library->Layout(c.world);
  EXPECT_EQ(layout.channels, libraryLayout.channels);
  EXPECT_EQ(layout.sampleType, libraryLayout.sampleType);
  EXPECT_EQ(layout.premultiplied, libraryLayout.premultiplied);
  EXPECT_EQ(layout.displayWindow, libraryLayout.displayWindow);
  EXPECT_EQ(layout.wholeImage, libraryLayout.wholeImage);
  EXPECT_TRUE(own->Streams());
  OutputHeader header;
  header.width = c.width;
  header.height = c.height;
  // Taken from the layout and not from the case: a float world is written in whatever type the
  // writer chose for it.
  header.sampleType = layout.sampleType;
  header.pixelAspect = c.pixelAspect;
  header.compression = c.compression;
  const Bytes samples = Samples(header);
  const Bytes ours = Encode(*own, header, samples);
  // The image library's writer has no levels: its default stands.
  header.compression.reset();
  const Bytes theirs = Encode(**library, header, samples);

  const TemporaryDirectory directory;
  WriteFile(directory.File("ours.png"), ours);
  WriteFile(directory.File("theirs.png"), theirs);
  // Both files go through the same reader, so a difference in the headers can come from the files
  // alone.
  const auto a = Opened(cli::OpenWithOpenImageIO(directory.File("ours.png")));
  const auto b = Opened(cli::OpenWithOpenImageIO(directory.File("theirs.png")));
  ASSERT_TRUE(a && b);
  ExpectSameHeader(a->Header(), b->Header());
  // Both are held against the input and not against each other, so a change that the two writers
  // made alike would still be found.
  EXPECT_EQ(ReadAll(*a, layout.sampleType), samples);
  EXPECT_EQ(ReadAll(*b, layout.sampleType), samples);
  // And our reader takes our file.
  ExpectSameReading(directory.File("ours.png"), cli::OpenPngFile);
}

INSTANTIATE_TEST_SUITE_P(
    Files, PngWriting,
    testing::Values(
        Case("world_8", SampleType::k8), Case("world_16", SampleType::k16),
        Case("world_float", SampleType::kFloat), Case("aspect_2", SampleType::k8, 2.0f),
        Case("aspect_half", SampleType::k16, 0.5f), Case("aspect_1_0925", SampleType::k8, 1.0925f),
        Case("aspect_just_under_1_1", SampleType::k8, 1.0999999f),
        Case("aspect_0_9", SampleType::k8, 0.9f),
        Case("aspect_a_third", SampleType::k8, 1.0f / 3.0f),
        Case("aspect_10", SampleType::k8, 10.0f), Case("aspect_tenth", SampleType::k16, 0.1f),
        Case("level_0", SampleType::k8, 1.0f, 0), Case("level_1", SampleType::k16, 1.0f, 1),
        Case("level_9", SampleType::k8, 1.0f, 9),
        Case("one_pixel", SampleType::k16, 1.0f, std::nullopt, 1, 1),
        Case("wide", SampleType::k8, 1.0f, std::nullopt, 1500, 3)),
    [](const testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// One frame's file is the same bytes however it is banded.
TEST(PngWriting, SameBytesWhateverTheBands) {
  OutputHeader header;
  header.width = 64;
  header.height = 64;
  header.sampleType = SampleType::k16;
  const Bytes samples = Samples(header);
  const Bytes first = Encode(*cli::MakePngWriter(), header, samples, 64);
  // 7 does not divide 64, so that run ends in a band of a single row (9 * 7 + 1). A fresh writer
  // is made for each file.
  for (const int bandRows : {1, 7, 64}) {
    EXPECT_EQ(Encode(*cli::MakePngWriter(), header, samples, bandRows), first) << bandRows;
  }
}

// Sizes about the writer's bands of rows, at both depths, with and
// without a level given.
struct BandCase {
  const char* name;
  int width, height;
  SampleType samples;
  std::optional<int> compression;
};

// Against a multiple of 32 rows, the heights lie under it (1, 5), one past it (33), on it (64) and
// at odd places further on (70 = 2 * 32 + 6, 201 = 6 * 32 + 9). The names are used as test ids as
// they stand.
const BandCase kBandCases[] = {
    {"one_pixel", 1, 1, SampleType::k8, std::nullopt},
    {"one_row", 41, 1, SampleType::k16, std::nullopt},
    {"under_a_band", 13, 5, SampleType::k8, std::nullopt},
    {"a_band_and_a_row", 8, 33, SampleType::k16, std::nullopt},
    {"whole_bands", 16, 64, SampleType::k8, std::nullopt},
    {"odd_width_many_bands", 37, 201, SampleType::k16, std::nullopt},
    {"stored", 29, 70, SampleType::k8, 0},
    {"fastest", 29, 70, SampleType::k16, 1},
    {"smallest", 29, 70, SampleType::k8, 9},
};

OutputHeader HeaderOf(const BandCase& c) {
  OutputHeader header;
  header.width = c.width;
  header.height = c.height;
  header.sampleType = c.samples;
  header.compression = c.compression;
  return header;
}

// Rows like a render's: smooth ramps that deflate well, with some noise.
Bytes RenderLikeSamples(const OutputHeader& header) {
  Bytes samples = Samples(header);
  const std::size_t bytes = cli::SampleBytes(header.sampleType);
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const std::size_t pixel = i / (4 * bytes);
    const auto x = pixel % static_cast<std::size_t>(header.width);
    const auto y = pixel / static_cast<std::size_t>(header.width);
    // Every third byte keeps its noise, the others follow the position and wrap at 256. At 16 bits
    // byte 20 lies in pixel 2 of the first row, so it becomes 2 * 3 + 0 * 5 + 0 = 6.
    if (i % 3 != 0) samples[i] = static_cast<unsigned char>(x * 3 + y * 5 + i % 4);
  }
  return samples;
}

// The chunks' types in order, the IDAT chunks' data joined and inflated.
struct ImageData {
  std::vector<std::string> types;
  Bytes inflated;
};

ImageData ImageDataOf(const Bytes& file) {
  ImageData found;
  Bytes data;
  for (const Chunk& chunk : ChunksOf(file)) {
    // Neighbours of the same type are listed once, so how many IDATs a writer splits its data into
    // makes no difference to the comparison.
    if (found.types.empty() || found.types.back() != chunk.type) found.types.push_back(chunk.type);
    if (chunk.type == "IDAT") {
      data.insert(data.end(), file.begin() + chunk.at + 8,
                  file.begin() + chunk.at + 8 + chunk.length);
    }
  }
  // Zeroed, so that zlib uses its own allocation functions.
  z_stream z{};
  EXPECT_EQ(inflateInit(&z), Z_OK);
  Bytes out(1 << 16);
  z.next_in = data.data();
  z.avail_in = static_cast<uInt>(data.size());
  int status = Z_OK;
  // Ends on a short stream too: with no input left and nothing to put out, inflate returns
  // Z_BUF_ERROR, and the check of the status below then fails.
  while (status == Z_OK) {
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    status = inflate(&z, Z_NO_FLUSH);
    // inflate moves next_out along, so the bytes from the start of the buffer up to it are those
    // of this round.
    found.inflated.insert(found.inflated.end(), out.data(), z.next_out);
  }
  // The whole stream, its Adler-32 checked, and nothing after it.
  EXPECT_EQ(status, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u);
  inflateEnd(&z);
  return found;
}

// The file as libpng wrote it before our writer deflated on threads: the Up
// filter on every row, zlib's filtered strategy, level 5 unless given.
Bytes WrittenByLibpng(const OutputHeader& header, const Bytes& samples) {
  Bytes out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_set_write_fn(png, &out, AppendBytes, nullptr);
  const int depth = header.sampleType == SampleType::k8 ? 8 : 16;
  png_set_IHDR(png, info, header.width, header.height, depth, PNG_COLOR_TYPE_RGB_ALPHA,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  // One filter fixed for all rows, as libpng's own choice could vary from row to row and the
  // filtered bytes could then not be compared.
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_set_compression_level(png, header.compression.value_or(5));
  png_set_compression_strategy(png, Z_FILTERED);
  png_write_info(png, info);
  // The samples are in the machine's order and PNG wants the high byte first; this swap is right
  // for a little-endian machine. It is set after png_write_info, as libpng asks of write
  // transformations.
  if (depth == 16) png_set_swap(png);
  const std::size_t row = samples.size() / static_cast<std::size_t>(header.height);
  for (int y = 0; y < header.height; ++y) {
    png_write_row(png, samples.data() + row * static_cast<std::size_t>(y));
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The pixels as libpng's simplified reader decodes the file: 8-bit samples
// as they stand, 16-bit ones premultiplied, in native order.
Bytes DecodedByLibpng(const Bytes& file) {
  png_image image{};
  // The simplified reader requires a zeroed struct with the version set before its first call.
  image.version = PNG_IMAGE_VERSION;
  EXPECT_TRUE(png_image_begin_read_from_memory(&image, file.data(), file.size())) << image.message;
  // The linear flag is set for 16-bit files, and keeping it asks for 16-bit output. It must be
  // settled before the buffer is sized, since PNG_IMAGE_SIZE works from the format.
  image.format = PNG_FORMAT_RGBA | (image.format & PNG_FORMAT_FLAG_LINEAR);
  Bytes pixels(PNG_IMAGE_SIZE(image));
  // A row stride of 0 means rows without gaps. No background is needed because the alpha channel
  // is kept.
  EXPECT_TRUE(png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) << image.message;
  return pixels;
}

class PngBands : public testing::TestWithParam<BandCase> {};

// The file is the same whatever the threads deflating it and however the
// rows are handed over.
TEST_P(PngBands, SameBytesAtEveryThreadCount) {
  const OutputHeader header = HeaderOf(GetParam());
  const Bytes samples = RenderLikeSamples(header);
  // The reference is made with one thread and 64 rows at a time; the loops also cover images with
  // fewer rows than threads, such as one pixel with 8.
  const Bytes one = Encode(*cli::MakePngWriter(1), header, samples, 64);
  for (const int threads : {2, 3, 8}) {
    for (const int bandRows : {1, 7, 64}) {
      EXPECT_EQ(Encode(*cli::MakePngWriter(threads), header, samples, bandRows), one)
          << threads << " threads, " << bandRows << " rows at a time";
    }
  }
}

// Our file holds the very filtered rows libpng's did, in the same chunks
// around them, and decodes to the samples through libpng and OpenImageIO.
TEST_P(PngBands, DecodesAsLibpngsOwnFile) {
  const OutputHeader header = HeaderOf(GetParam());
  const Bytes samples = RenderLikeSamples(header);
  OutputHeader plain = header;
  plain.pixelAspect = 0.0f;  // no pHYs, as the reference has none
  const Bytes ours = Encode(*cli::MakePngWriter(3), plain, samples);
  const Bytes theirs = WrittenByLibpng(header, samples);
  const ImageData own = ImageDataOf(ours), reference = ImageDataOf(theirs);
  // Spelled out and not taken from the reference, which has no oFFs chunk.
  EXPECT_EQ(own.types, (std::vector<std::string>{"IHDR", "oFFs", "IDAT", "IEND"}));
  // The inflated rows are compared, filter bytes included, and not the compressed bytes: two
  // deflate streams may differ and still hold the same rows.
  EXPECT_EQ(own.inflated, reference.inflated);

  const Bytes decoded = DecodedByLibpng(ours);
  EXPECT_EQ(decoded, DecodedByLibpng(theirs));
  // At 16 bits the decoded pixels are premultiplied and so differ from the samples; there the
  // reading through OpenImageIO below makes the check against the input.
  if (header.sampleType == SampleType::k8) {
    EXPECT_EQ(decoded, samples);
  }

  const TemporaryDirectory directory;
  WriteFile(directory.File("ours.png"), ours);
  const auto read = Opened(cli::OpenWithOpenImageIO(directory.File("ours.png")));
  ASSERT_TRUE(read);
  EXPECT_EQ(ReadAll(*read, header.sampleType), samples);
}

INSTANTIATE_TEST_SUITE_P(Sizes, PngBands, testing::ValuesIn(kBandCases),
                         [](const testing::TestParamInfo<BandCase>& info) {
                           return info.param.name;
                         });

TEST(PngWriting, RefusesWhatItCannotWrite) {
  // Declared ahead of the writers that are given its address, so it is destroyed after them.
  cli::MemorySink sink;
  OutputHeader header;
  header.width = 0;
  header.height = 4;
  const auto writer = cli::MakePngWriter();
  EXPECT_FALSE(writer->Open("x.png", &sink, header));
  EXPECT_NE(writer->Error(), "");
  header.width = 4;
  const auto early = cli::MakePngWriter();
  ASSERT_TRUE(early->Open("x.png", &sink, header)) << early->Error();
  // The file was opened for 4 rows and none was written, so closing it must report failure instead
  // of leaving a short file as if complete.
  EXPECT_FALSE(early->Close());
  EXPECT_NE(early->Error(), "");
}

}  // namespace
