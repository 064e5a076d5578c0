// Bad input: a one-line error naming the problem, the exit status scripts rely
// on, and nothing written or lost.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "cli_test_support.h"

namespace {

using cli_test::ScratchDir;

// These are the command's exit statuses, written out here as numbers so that a changed status
// fails the tests; 0 is success. Status 4 is for the command itself running out of memory: when a
// module reports error 4, which also means out of memory, the rows below still expect
// kModuleError.
constexpr int kFileError = 1, kUsageError = 2, kModuleError = 3, kOutOfMemory = 4;

// Writes an 8 x 6 picture of four samples a pixel. Some messages in kErrors depend on this size: a
// Center may reach 32768 pixels, which is 32768 / 6 = 546133.33% of the height and 32768 / 8 =
// 409600% of the width. Change the size and those rows must change too.
void WriteInput(const std::string& path) {
  std::vector<std::uint8_t> samples;
  // 48 pixels: the first sample runs from 0 to 47 * 5 = 235, so it stays within a byte without
  // wrapping.
  for (int i = 0; i < 8 * 6; ++i) {
    samples.insert(samples.end(), {static_cast<std::uint8_t>(i * 5), 90, 200, 255});
  }
  cli_test::WriteFile(path, 8, 6, samples);
}

// Replaces the whole file. Binary mode keeps zero bytes and line ends as given, which the damaged
// image files need. The temporary stream closes at the end of the statement, so the file is
// complete before the next call reads it.
void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// One row of kErrors. Rows fill the fields in this order, so a row with its own `setup` has to
// give `env` as well.
struct ErrorCase {
  const char* name;
  std::vector<std::string> args;  // after "render"; "@" stands for the scratch directory
  int status;
  const char* message;  // part of the one-line error
  // Shell text handed to cli_test::Run along with the arguments, such as NAME=value settings. The
  // values that rows give end in a space, which keeps them apart from what follows.
  const char* env = "";
  // Runs after the test has written its shared files, so it may read or copy in.png. A plain
  // function pointer: a lambda used here must capture nothing.
  void (*setup)(const ScratchDir& dir) = nullptr;  // files of this case alone
};

// A PNG that declares 30000x30000 pixels in 68 bytes: header, a few bytes of
// data and the end.
void WriteHugePng(const ScratchDir& dir) {
  // Unsigned, because values above 0x7f in braces do not fit a signed char. The declared 30000 x
  // 30000 = 900000000 pixels exceed the limit of 268435456 that the row's message quotes, so the
  // header alone has to be enough to refuse the file.
  const unsigned char png[] = {
      0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48,
      0x44, 0x52, 0x00, 0x00, 0x75, 0x30, 0x00, 0x00, 0x75, 0x30, 0x08, 0x06, 0x00, 0x00,
      0x00, 0x66, 0x27, 0xf8, 0xba, 0x00, 0x00, 0x00, 0x0b, 0x49, 0x44, 0x41, 0x54, 0x78,
      0x9c, 0x63, 0x60, 0x80, 0x01, 0x00, 0x00, 0x0a, 0x00, 0x01, 0x7f, 0x80, 0x74, 0x5e,
      0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};
  // The data holds zero bytes, so the string takes its length from the array's size; built from
  // the pointer alone it would end at the first zero.
  WriteText(dir / "huge.png", std::string(reinterpret_cast<const char*>(png), sizeof png));
}

// Nobody opens the other end, so a plain open for reading would block. The command has to look at
// the kind of file first, or this row hangs.
void WriteFifo(const ScratchDir& dir) { mkfifo((dir / "fifo.png").c_str(), 0644); }

// 65536 rows: the default Center, the middle, lies at 32768.
void WriteTallPng(const ScratchDir& dir) {
  // The middle, 65536 / 2 = 32768, is just above the highest position, 32767.99998474121. One
  // column keeps the samples to 262144 bytes.
  cli_test::WriteFile(dir / "tall.png", 1, 65536, std::vector<std::uint8_t>(65536 * 4, 200));
}

// A video stream of 65536 columns: its frames' middle lies at 32768.
void WriteWideVideo(const ScratchDir& dir) {
  // Needs ffmpeg on the path, with its lavfi source and the ffv1 encoder. One frame of two rows is
  // enough, since the width is what matters.
  const std::string made =
      "ffmpeg -nostdin -v error -y -f lavfi -i color=red:s=65536x2 "
      "-frames:v 1 -c:v ffv1 " +
      cli_test::Quote(dir / "wide.mkv");
  // A failed ASSERT marks the test as failed and returns from this function, which is why helpers
  // that use it return void.
  ASSERT_EQ(std::system(made.c_str()), 0);
}

// Noise compresses badly, so most of the JPEG is picture data and half its length falls well past
// the headers. The reader then starts decoding and meets the early end there, which is the error
// the row expects.
void WriteTruncatedJpeg(const ScratchDir& dir) {
  std::vector<std::uint8_t> noise;
  // A fixed seed gives the same samples on each run, and so the same place for the cut.
  std::uint32_t state = 7;
  for (int i = 0; i < 64 * 64 * 3; ++i) {
    // Unsigned arithmetic wraps modulo 2^32, which this generator relies on. From 7 the first step
    // gives 3429651764.
    state = state * 1103515245u + 12345u;
    // Keeps bits 23 to 30, since the low bits of such a generator repeat after short periods. The
    // first state, 3429651764, gives 408 after the shift and 152 as a byte.
    noise.push_back(static_cast<std::uint8_t>(state >> 23));
  }
  // Three channels here, because JPEG holds no alpha.
  cli_test::WriteFile(dir / "whole.jpg", 64, 64, noise, 3);
  const std::string jpeg = cli_test::Slurp(dir / "whole.jpg");
  // The sound file was needed just to be cut; removing it leaves cut.jpg as what this case adds.
  std::filesystem::remove(dir / "whole.jpg");
  WriteText(dir / "cut.jpg", jpeg.substr(0, jpeg.size() / 2));
}

// A small EXR file with four bytes after `marker` replaced by `bytes`.
void WriteDamagedExr(const std::string& path, const std::string& marker, const char* bytes) {
  {
    // The inner block ends the writer's life before the file is read back and changed below.
    std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(path);
    OIIO::ImageSpec header(2, 2, 4, OIIO::TypeDesc::HALF);
    // Puts the attribute into the header that WriteExrClaimingGigabytes looks for; without it the
    // marker would not be found.
    header.attribute("Comments", "x");
    // 2 x 2 pixels of 4 channels, 16 samples. They are handed over as floats and stored as halves,
    // the type the header names.
    const std::vector<float> samples(2 * 2 * 4, 0.5f);
    ASSERT_TRUE(out && out->open(path, header));
    ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, samples.data()));
    ASSERT_TRUE(out->close());
  }
  // The image is written whole first and damaged as bytes afterwards, since the library would not
  // write such a header itself.
  std::string file = cli_test::Slurp(path);
  // Takes the first match, so a marker must be distinct enough not to occur earlier in the file.
  const std::size_t at = file.find(marker);
  // Without this check a marker that is not found would give a position of npos, and the
  // replacement below would work on a meaningless offset.
  ASSERT_NE(at, std::string::npos);
  // Four bytes give way to four, so the offsets stored elsewhere in the file still hold. The
  // explicit length is needed because `bytes` contains zeros.
  file.replace(at + marker.size(), 4, std::string(bytes, 4));
  WriteText(path, file);
}

// An attribute that claims 2 GB in a file of a few hundred bytes.
void WriteExrClaimingGigabytes(const ScratchDir& dir) {
  // The marker is the attribute's name and type, each with its closing zero: 8 + 1 + 6 + 1 = 16
  // bytes. The attribute's size comes next, lowest byte first: 00 ff ff 7f is 0x7fffff00 =
  // 2147483392, the number in the row's message.
  WriteDamagedExr(dir / "claims.exr", std::string("comments\0string\0", 16), "\x00\xff\xff\x7f");
}

// A text chunk that claims 2 GB, after the header of a PNG of a few
// hundred bytes: libpng would allocate and clear it before reading.
void WritePngTextClaimingGigabytes(const ScratchDir& dir) {
  // Relies on the test having written in.png before it calls the row's setup.
  std::string png = cli_test::Slurp(dir / "in.png");
  // The signature takes 8 bytes. The IHDR chunk takes 4 for its length, 4 for its type, 13 of data
  // and 4 of checksum, 25 together. IHDR has to stay the first chunk, so the new one goes right
  // behind it.
  constexpr std::size_t kAfterHeader = 8 + 25;  // signature, IHDR chunk
  // PNG stores a chunk's length highest byte first, the reverse of EXR: 7f ff ff ff is 2147483647,
  // the number in the row's message.
  png.insert(kAfterHeader, std::string("\x7f\xff\xff\xfftEXtComment\0text", 19));
  WriteText(dir / "claims.png", png);
}

// Channel R of sample type 3, which no EXR file has.
void WriteExrOfAnUnknownType(const ScratchDir& dir) {
  // The zeros around the R keep the marker from matching an R inside some other word: one precedes
  // the channel's name in the list and one ends it. The sample type follows, lowest byte first.
  // EXR defines 0 to 2, for unsigned integers, halves and floats, so 3 is the first unknown one.
  WriteDamagedExr(dir / "type.exr", std::string("\0R\0", 3), "\x03\x00\x00\x00");
}

// A BMP of 32-bit pixels that claims 4-bit run-length coding.
void WriteBmpOfABadCoding(const ScratchDir& dir) {
  // Four samples a pixel make the writer store 32 bits for each, the depth that the row's message
  // names.
  cli_test::WriteFile(dir / "coded.bmp", 2, 1, std::vector<std::uint8_t>(2 * 4, 90));
  std::string file = cli_test::Slurp(dir / "coded.bmp");
  // The field changed below covers bytes 30 to 33, so the file must have at least 34.
  ASSERT_GE(file.size(), 34u);
  // The compression field lies at byte 30: 14 bytes of file header and 16 into the info header. It
  // is stored lowest byte first, and 2 stands for 4-bit run-length coding, which does not go with
  // 32-bit pixels.
  file.replace(30, 4, std::string("\x02\x00\x00\x00", 4));
  WriteText(dir / "coded.bmp", file);
}

// A sound file except for its pixel shape. It checks that the range 1/10 to 10 holds for a ratio
// read from a file as well as for --pixel-aspect; the file's ratio counts as a file error, the
// option's as a usage error.
void WriteWidePixelsExr(const ScratchDir& dir) {
  std::unique_ptr<OIIO::ImageOutput> out = OIIO::ImageOutput::create(dir / "wide.exr");
  OIIO::ImageSpec header(4, 4, 4, OIIO::TypeDesc::FLOAT);
  header.attribute("PixelAspectRatio", 1000.0f);
  const std::vector<float> samples(4 * 4 * 4, 0.5f);
  // `create` gives a null pointer when it has no writer for the name, so `out` is tested before it
  // is used.
  ASSERT_TRUE(out && out->open(dir / "wide.exr", header));
  ASSERT_TRUE(out->write_image(OIIO::TypeDesc::FLOAT, samples.data()));
  ASSERT_TRUE(out->close());
}
// googletest finds this function through the namespace of ErrorCase, so the two must stay
// together. A failing row is then shown by its name instead of a dump of its bytes.
void PrintTo(const ErrorCase& row, std::ostream* os) { *os << row.name; }

// A row's message is a part of the expected line, matched anywhere in it. Names become test names,
// so they must be unique and made of letters and digits. The rows that set
// SOLVANE_TEST_FAIL_COMMAND and SOLVANE_TEST_FAIL_CODE make the test module fail one command with
// one code: 24 with 516 has to be reported as the Smart Render's bad callback parameter, and a
// code without a text, such as 1234, as a bare number.
const ErrorCase kErrors[] = {
    {"MissingInput",
     {"@/missing.png", "@/out.png"},
     kFileError,
     "cannot read '@/missing.png': no such file"},
    {"InputIsADirectory", {"@/folder", "@/out.png"}, kFileError, "it is a directory"},
    {"CorruptImage", {"@/garbage.png", "@/out.png"}, kFileError, "cannot read '@/garbage.png'"},
    {"TruncatedImage",
     {"@/truncated.png", "@/out.png"},
     kFileError,
     "cannot read '@/truncated.png'"},
    {"UnknownOption",
     {"@/in.png", "@/out.png", "--glow", "3"},
     kUsageError,
     "unknown option --glow"},
    {"UnknownBurst",
     {"@/in.png", "@/out.png", "--burst", "spiral"},
     kUsageError,
     "--burst: unknown choice 'spiral' (straight, fade or center)"},
    {"MalformedNumber",
     {"@/in.png", "@/out.png", "--intensity", "1O0"},
     kUsageError,
     "--intensity: '1O0' is not a number"},
    {"NotANumberAtAll",
     {"@/in.png", "@/out.png", "--ray-length", "nan"},
     kUsageError,
     "'nan' is not a number"},
    {"MalformedPoint",
     {"@/in.png", "@/out.png", "--center", "3;4"},
     kUsageError,
     "--center: '3;4' is not a position X,Y"},
    {"KeyframeWithoutFrame",
     {"@/in.png", "@/out.png", "--ray-length", "20@"},
     kUsageError,
     "keyframe '20@' has no frame"},
    {"KeyframeFrameNotANumber",
     {"@/in.png", "@/out.png", "--ray-length", "20@one"},
     kUsageError,
     "'one' is not a whole number"},
    {"KeyframesMixedWithAValue",
     {"@/in.png", "@/out.png", "--ray-length", "20@0", "--ray-length", "30"},
     kUsageError,
     "give one value, or keyframes VALUE@FRAME only"},
    {"FrameKeyedTwice",
     {"@/in.png", "@/out.png", "--intensity", "1@3", "--intensity", "2@3"},
     kUsageError,
     "frame 3 is keyed twice"},
    {"KeyframedCheckbox",
     {"@/in.png", "@/out.png", "--set-color@4"},
     kUsageError,
     "--set-color is a switch: it takes no value and cannot be keyframed"},
    {"IntensityAboveRange",
     {"@/in.png", "@/out.png", "--intensity", "30001"},
     kUsageError,
     "--intensity: 30001 is outside Intensity's range 0 to 30000"},
    {"RayLengthBelowRange",
     {"@/in.png", "@/out.png", "--ray-length", "-1000.5"},
     kUsageError,
     "--ray-length: -1000.5 is outside Ray Length's range -1000 to 1000"},
    {"KeyframeOutOfRange",
     {"@/in.png", "@/out.png", "--intensity", "50@0", "--intensity", "-1@9"},
     kUsageError,
     "--intensity: -1 is outside Intensity's range 0 to 30000"},
    {"ThresholdAboveOne",
     {"@/in.png", "@/out.png", "--threshold", "1.5"},
     kUsageError,
     "--threshold: 1.5 is outside 0 to 1"},
    {"ThresholdKeyBelowZero",
     {"@/in.png", "@/out.png", "--threshold", "0.5@0", "--threshold", "-0.1@4"},
     kUsageError,
     "--threshold: -0.1 is outside 0 to 1"},
    {"ThresholdNotANumber",
     {"@/in.png", "@/out.png", "--threshold", "bright"},
     kUsageError,
     "--threshold: 'bright' is not a number"},
    {"ThresholdKeyedTwice",
     {"@/in.png", "@/out.png", "--threshold", "0.1@3", "--threshold", "0.2@3"},
     kUsageError,
     "--threshold: frame 3 is keyed twice"},
    {"ColorChannelOutOfRange",
     {"@/in.png", "@/out.png", "--color", "300,0,0"},
     kUsageError,
     "--color: 300 is outside the channels' range 0 to 255"},
    {"MalformedColor",
     {"@/in.png", "@/out.png", "--color", "#12345"},
     kUsageError,
     "--color: '#12345' is not a colour R,G,B or #RRGGBB"},
    {"CenterBeyondFixedPoint",
     {"@/in.png", "@/out.png", "--center", "40000,3"},
     kUsageError,
     "--center: 40000 is outside the positions"},
    {"CenterPercentWithASpace",
     {"@/in.png", "@/out.png", "--center", "50 %,50%"},
     kUsageError,
     "--center: '50 %' is not a number of pixels or a percentage of the layer"},
    {"CenterPercentWithoutANumber",
     {"@/in.png", "@/out.png", "--center", "10,%"},
     kUsageError,
     "--center: '%' is not a number of pixels or a percentage of the layer"},
    {"CenterPercentInfinite",
     {"@/in.png", "@/out.png", "--center", "1e999%,0"},
     kUsageError,
     "--center: '1e999%' is not a number of pixels or a percentage of the layer"},
    {"CenterPercentBeyondFixedPoint",
     {"@/in.png", "@/out.png", "--center", "3,-600000%"},
     kUsageError,
     "--center: -600000% is outside the positions the host can hand on (-546133.33% to "
     "546133.33% of this layer's height of 6 pixels)"},
    {"CenterPercentKeyBeyondFixedPoint",
     {"@/in.png", "@/out.png", "--center", "0%,0@0", "--center", "1,1@5", "--center",
      "410000%,0@9"},
     kUsageError,
     "--center: 410000% is outside the positions the host can hand on (-409600% to "
     "409599.99% of this layer's width of 8 pixels)"},
    {"UnknownDepth",
     {"@/in.png", "@/out.png", "--depth", "12"},
     kUsageError,
     "--depth: unknown value '12' (8, 16, 32 or half)"},
    {"UnknownResolution",
     {"@/in.png", "@/out.png", "--resolution", "fifth"},
     kUsageError,
     "--resolution: unknown value 'fifth' (full, half, third or quarter)"},
    {"BadPixelAspect",
     {"@/in.png", "@/out.png", "--pixel-aspect", "0/1"},
     kUsageError,
     "--pixel-aspect: '0/1' must have a positive numerator and denominator"},
    {"ZeroThreads",
     {"@/in.png", "@/out.png", "--threads", "0"},
     kUsageError,
     "--threads: give 1 or more"},
    {"MissingValue",
     {"@/in.png", "@/out.png", "--intensity"},
     kUsageError,
     "--intensity needs a value"},
    {"OptionGivenTwice",
     {"@/in.png", "@/out.png", "--depth", "8", "--depth", "16"},
     kUsageError,
     "--depth is given twice"},
    {"ClassicFullExtent",
     {"@/in.png", "@/out.png", "--classic", "--extent", "full"},
     kUsageError,
     "--extent full needs Smart Render"},
    {"NoOutput", {"@/in.png"}, kUsageError, "render needs INPUT and OUTPUT, only '@/in.png' given"},
    {"ThreeFiles",
     {"@/in.png", "@/out.png", "@/more.png"},
     kUsageError,
     "render needs INPUT and OUTPUT, 3 given: '@/in.png', '@/out.png', '@/more.png'"},
    {"TooManyThreads",
     {"@/in.png", "@/out.png", "--threads", "50000"},
     kUsageError,
     "--threads: 50000 is more than the 1024 threads the command starts at most"},
    {"CompressionBeyondPngLevels",
     {"@/in.png", "@/out.png", "--compression", "10"},
     kUsageError,
     "--compression: png files take levels 0 to 9, not 10"},
    {"CompressionBelowTiffLevels",
     {"@/in.png", "@/out.tif", "--compression", "0"},
     kUsageError,
     "--compression: tiff files take levels 1 to 9, not 0"},
    {"CompressionOfAFormatWithoutLevels",
     {"@/in.png", "@/out.tga", "--compression", "3"},
     kUsageError,
     "--compression: targa files ('@/out.tga') have no compression levels"},
    {"CompressionNotANumber",
     {"@/in.png", "@/out.png", "--compression", "best"},
     kUsageError,
     "--compression"},
    {"PixelAspectBeyondRange",
     {"@/in.png", "@/out.png", "--pixel-aspect", "1000000/1"},
     kUsageError,
     "--pixel-aspect: '1000000/1' lies outside 1/10 to 10"},
    {"FilePixelAspectBeyondRange",
     {"@/wide.exr", "@/out.exr"},
     kFileError,
     "cannot render '@/wide.exr': its pixel aspect ratio 1000 lies outside 1/10 to 10",
     "",
     WriteWidePixelsExr},
    {"HugeDeclaredSize",
     {"@/huge.png", "@/out.png"},
     kFileError,
     "cannot read '@/huge.png': its image of 30000x30000 pixels exceeds the 268435456 pixels",
     "",
     WriteHugePng},
    {"ExrAttributeBeyondTheFile",
     {"@/claims.exr", "@/out.png"},
     kFileError,
     "cannot read '@/claims.exr': its header's attribute 'comments' claims 2147483392 bytes",
     "",
     WriteExrClaimingGigabytes},
    {"PngChunkBeyondTheFile",
     {"@/claims.png", "@/out.png"},
     kFileError,
     "cannot read '@/claims.png': its tEXt chunk claims 2147483647 bytes of the",
     "",
     WritePngTextClaimingGigabytes},
    {"ExrChannelOfAnUnknownType",
     {"@/type.exr", "@/out.png"},
     kFileError,
     "cannot read '@/type.exr': its channel 'R' has the unknown sample type 3",
     "",
     WriteExrOfAnUnknownType},
    {"BmpOfACodingItCannotHave",
     {"@/coded.bmp", "@/out.png"},
     kFileError,
     "cannot read '@/coded.bmp': its run-length coding of 32-bit pixels is not one that BMP has",
     "",
     WriteBmpOfABadCoding},
    {"InputIsAFifo",
     {"@/fifo.png", "@/out.png"},
     kFileError,
     "cannot read '@/fifo.png': it is a FIFO, not an image file",
     "",
     WriteFifo},
    {"InputIsADevice",
     {"/dev/zero", "@/out.iff"},
     kFileError,
     "cannot read '/dev/zero': it is a character device, not an image file"},
    {"TruncatedJpeg",
     {"@/cut.jpg", "@/out.png"},
     kFileError,
     "cannot read '@/cut.jpg': JPEG error: Premature end of JPEG file",
     "",
     WriteTruncatedJpeg},
    {"DefaultCenterBeyondFixedPoint",
     {"@/tall.png", "@/out.png"},
     kUsageError,
     "this 1x65536 layer is taller than the positions the host can hand on reach (-32768 to "
     "32767.99998474121), so the default Center, 50%, 50% of the layer (0.5,32768), cannot be "
     "handed "
     "on; give --center X,Y within that range",
     "",
     WriteTallPng},
    {"DefaultCenterBeyondFixedPointInAWideStream",
     {"@/wide.mkv", "@/out.png"},
     kUsageError,
     "this 65536x2 layer is wider than the positions the host can hand on reach (-32768 to "
     "32767.99998474121), so the default Center, 50%, 50% of the layer (32768,1), cannot be handed "
     "on",
     "",
     WriteWideVideo},
    {"FullExtentBeyondMaxSize",
     {"@/in.png", "@/out.exr", "--extent", "full", "--ray-length", "120", "--max-size", "16"},
     kUsageError,
     "with --extent full, more than 16 a side; allow it with --max-size"},
    {"TerminalOutput",
     {"@/in.png", "@/out.term"},
     kFileError,
     "cannot write '@/out.term': .term names the image library's terminal display, not an image "
     "file"},
    {"MalformedSourceDateEpoch",
     {"@/in.png", "@/out.tif"},
     kUsageError,
     "SOURCE_DATE_EPOCH: 'tomorrow' is not a number of seconds since 1970",
     "SOURCE_DATE_EPOCH=tomorrow "},
    {"SamePathForBoth", {"@/in.png", "@/./in.png"}, kUsageError, "would overwrite an input file"},
    {"PatternWithoutFrames",
     {"@/in.####.png", "@/out.####.png"},
     kUsageError,
     "is a frame pattern: give the frames with --frames FIRST-LAST"},
    {"MissingInputWithHashIsAPattern",
     {"@/shot#1.png", "@/out.png"},
     kUsageError,
     "'@/shot#1.png' is a frame pattern: give the frames with --frames FIRST-LAST (write %# or %% "
     "for a '#' or '%' that is part of the name)"},
    {"ExistingInputWithFramesIsAPattern",
     {"@/in#.png", "@/out.#.png", "--frames", "1-2"},
     kFileError,
     "cannot read '@/in1.png': no such file",
     "",
     [](const ScratchDir& dir) { WriteInput(dir / "in#.png"); }},
    {"TwoFrameNumbers",
     {"@/in.png", "@/out#.#.png", "--frames", "1-2"},
     kUsageError,
     "'@/out#.#.png' has more than one frame number pattern (write %#"},
    {"RangeIntoOneFile",
     {"@/in.png", "@/out.png", "--frames", "1-3"},
     kUsageError,
     "OUTPUT '@/out.png' holds one frame"},
    {"BackwardsRange",
     {"@/in.png", "@/out.####.png", "--frames", "5-2"},
     kUsageError,
     "--frames: '5-2' ends before it begins"},
    {"MissingFrameOfASequence",
     {"@/seq.####.png", "@/out.####.png", "--frames", "1-3"},
     kFileError,
     "cannot read '@/seq.0002.png': no such file"},
    {"MissingFrameWithSkipExisting",
     {"@/seq.####.png", "@/out.####.png", "--frames", "1-3", "--skip-existing"},
     kFileError,
     "cannot read '@/seq.0002.png': no such file"},
    {"UnknownOutputFormat",
     {"@/in.png", "@/out.xyz"},
     kFileError,
     "cannot write '@/out.xyz': no image format for this file name"},
    {"MissingOutputDirectory",
     {"@/in.png", "@/nowhere/out.png"},
     kFileError,
     "cannot write '@/nowhere/out.png': no directory"},
    {"MissingModule",
     {"@/in.png", "@/out.png", "--module", "@/none.so"},
     kModuleError,
     "module '@/none.so' not found"},
    {"ModuleNotALibrary",
     {"@/in.png", "@/out.png", "--module", "@/garbage.png"},
     kModuleError,
     "cannot load the module"},
    {"FrameBeyondTheClock",
     {"@/in.png", "@/out.####.png", "--frames", "2146-2148", "--fps", "1/1000000"},
     kUsageError,
     "frame 2148 lies beyond the host's clock at this --fps"},
    {"ModuleWithoutMainEntry",
     {"@/in.png", "@/out.png", "--module", CLI_TEST_MODULE_WITHOUT_ENTRY},
     kModuleError,
     "no MainEntry"},
    {"ModuleOutOfMemory",
     {"@/in.png", "@/out.png", "--module", CLI_TEST_MODULE},
     kModuleError,
     "the module failed its global set-up: out of memory (error 4)",
     "SOLVANE_TEST_FAIL_COMMAND=1 SOLVANE_TEST_FAIL_CODE=4 "},
    {"ModuleBadCallbackParameter",
     {"@/in.png", "@/out.png", "--module", CLI_TEST_MODULE},
     kModuleError,
     "the module failed the Smart Render of frame 0: bad callback parameter (error 516)",
     "SOLVANE_TEST_FAIL_COMMAND=24 SOLVANE_TEST_FAIL_CODE=516 "},
    {"ModulePreRenderError",
     {"@/in.png", "@/out.png", "--module", CLI_TEST_MODULE},
     kModuleError,
     "the Smart Render of frame 0: invalid index (error 513)",
     "SOLVANE_TEST_FAIL_COMMAND=23 SOLVANE_TEST_FAIL_CODE=513 "},
    {"ModuleClassicRenderError",
     {"@/in.png", "@/out.png", "--classic", "--module", CLI_TEST_MODULE},
     kModuleError,
     "the module failed the render of frame 0: internal structure damaged (error 512)",
     "SOLVANE_TEST_FAIL_COMMAND=11 SOLVANE_TEST_FAIL_CODE=512 "},
    {"ModuleUnknownCode",
     {"@/in.png", "@/out.png", "--module", CLI_TEST_MODULE},
     kModuleError,
     "the module failed its parameter set-up: error 1234",
     "SOLVANE_TEST_FAIL_COMMAND=4 SOLVANE_TEST_FAIL_CODE=1234 "},
};

// "@" at the start of an argument, or after a quote in a message, stands for
// the scratch directory.
std::string InDir(const std::string& arg, const ScratchDir& dir) {
  // Replaces an @ at the very start and no other, since keyframes use the same sign: `@/in.png`
  // becomes a path in the scratch directory, while `20@0` and `/dev/zero` pass unchanged.
  return arg.starts_with('@') ? dir.path().string() + arg.substr(1) : arg;
}

// Works on its own copy of the message, so the table's text stays as it is.
std::string MessageInDir(std::string message, const ScratchDir& dir) {
  // The quote is part of the search, so an @ inside a value stays: in `keyframe '20@' has no
  // frame` the quote is followed by a 2.
  for (std::size_t at = message.find("'@"); at != std::string::npos; at = message.find("'@", at)) {
    // Changes the @ and leaves the quote before it. The search resumes at the same quote, which
    // now has the directory's path behind it and no longer matches, so the loop moves on and ends.
    message.replace(at + 1, 1, dir.path().string());
  }
  return message;
}

// Has no members; it carries the row to TEST_P. The rows run as Cases/BadInput, apart from the
// plain TESTs below, which run as BadInput.
class BadInput : public testing::TestWithParam<ErrorCase> {};

// Sets up the same files for each row, adds the row's own, runs the command and compares the
// directory before and after. The checks are EXPECTs, so one run shows all that differs.
TEST_P(BadInput, OneLineErrorStatusAndNothingWritten) {
  const ErrorCase& row = GetParam();
  ScratchDir dir;
  WriteInput(dir / "in.png");
  WriteInput(dir / "seq.0001.png");
  // Frame 2 is left out on purpose: the rows with a missing frame expect seq.0002.png to be named.
  WriteInput(dir / "seq.0003.png");
  WriteText(dir / "garbage.png", "this is no image");
  // Serves twice: cut in half for truncated.png, and as the bytes that in.png must still have at
  // the end.
  const std::string png = cli_test::Slurp(dir / "in.png");
  WriteText(dir / "truncated.png", png.substr(0, png.size() / 2));
  std::filesystem::create_directory(dir.path() / "folder");
  // After the shared files, because a setup may read them, and before the listing below, so that
  // what it writes is not taken for output.
  if (row.setup) row.setup(dir);
  const std::vector<std::string> before = dir.Files();

  std::vector<std::string> args = {"render"};
  // The directory's path differs from run to run, so it goes into the arguments here and into the
  // message further down.
  for (const std::string& arg : row.args) args.push_back(InDir(arg, dir));
  const cli_test::Result result = cli_test::Run(dir, args, row.env);

  EXPECT_EQ(result.status, row.status) << result.err;
  EXPECT_EQ(result.out, "");
  EXPECT_TRUE(result.err.starts_with("solvane: ")) << result.err;
  // The first line end must be the last character, so there is one line and it is finished. An
  // empty text would pass this comparison, as both sides would be npos; the check of the prefix
  // above catches that.
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  const std::string message = MessageInDir(row.message, dir);
  EXPECT_NE(result.err.find(message), std::string::npos) << result.err;
  // Also catches a temporary file left under another name, which a look for the output alone would
  // miss.
  EXPECT_EQ(dir.Files(), before) << "no output and no temporary file";
  // The listing compares names, so a changed input would go unnoticed without this. It matters
  // most for the row that gives one file as both input and output.
  EXPECT_EQ(cli_test::Slurp(dir / "in.png"), png) << "the input is untouched";
}

// Reads kErrors while the program starts. Objects of one file are initialised in the order they
// are written, so the table has to stand above this line.
INSTANTIATE_TEST_SUITE_P(Cases, BadInput, testing::ValuesIn(kErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// Found before anything is rendered, with the system's reason.
TEST(BadInput, UnreadableFrameOfASequence) {
  ScratchDir dir;
  WriteInput(dir / "seq.0001.png");
  WriteInput(dir / "seq.0002.png");
  // Takes away all permissions while the file stays in place, so its name is still found and just
  // opening it fails. Permission bits do not hold back root, so the run below gets a prefix from
  // cli_test::WithoutReadingEveryFile.
  std::filesystem::permissions(dir / "seq.0002.png", std::filesystem::perms::none);
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / "seq.####.png", dir / "out.####.png", "--frames", "1-2"},
                    cli_test::WithoutReadingEveryFile());
  EXPECT_EQ(result.status, kFileError);
  EXPECT_NE(result.err.find("cannot read '" + (dir / "seq.0002.png") + "': permission denied"),
            std::string::npos)
      << result.err;
  // Frame 1 is readable, yet no out.0001.png appears: the unreadable second frame stops the
  // command before the first is rendered.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"seq.0001.png", "seq.0002.png"}));
}

// The output exists beforehand and the module then fails in the Smart Render, command 24. The old
// file has to survive with its contents, so the command must not open it for writing before the
// render has succeeded.
TEST(BadInput, AFailedRenderKeepsTheFileItWouldReplace) {
  ScratchDir dir;
  WriteInput(dir / "in.png");
  WriteText(dir / "out.png", "the previous render");
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / "in.png", dir / "out.png", "--module", CLI_TEST_MODULE},
                    "SOLVANE_TEST_FAIL_COMMAND=24 SOLVANE_TEST_FAIL_CODE=4 ");
  // The module's code 4 means out of memory, but the failure is still the module's and gets its
  // status, not kOutOfMemory.
  EXPECT_EQ(result.status, kModuleError);
  EXPECT_EQ(cli_test::Slurp(dir / "out.png"), "the previous render");
  // The same two names as before the run, so no half-written temporary file stays beside the
  // output.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"in.png", "out.png"}));
}

// A module named without a slash is the file of that name in the current
// folder, never one the loader finds on its library path: here the real
// module lies on the path and the current folder's file of that name is no
// library.
struct BareModuleCase {
  const char* name;
  // Whether the current folder's Solvane.so is a copy of the real module or a text file.
  bool libraryHere;
  int status;
  const char* message;
};

class BareModuleName : public testing::TestWithParam<BareModuleCase> {};

// Both cases keep a working module on the loader's path. If the loader were given the bare name,
// it would find that one and the case without a library here would succeed.
TEST_P(BareModuleName, IsTheFileInTheCurrentFolder) {
  const BareModuleCase& row = GetParam();
  ScratchDir dir;
  WriteInput(dir / "in.png");
  std::filesystem::create_directory(dir.path() / "path");
  // The decoy: a module that loads, in the folder that LD_LIBRARY_PATH names below.
  std::filesystem::copy_file(SOLVANE_MODULE, dir / "path/Solvane.so");
  if (row.libraryHere) {
    std::filesystem::copy_file(SOLVANE_MODULE, dir / "Solvane.so");
  } else {
    // The file exists, so the command cannot say that it is missing; it has to try this one and
    // report that it does not load.
    WriteText(dir / "Solvane.so", "no library");
  }
  // `env -C` changes to the scratch directory before the command starts, so the bare names in.png,
  // out.png and Solvane.so refer to files there. The same `env` sets the loader's path for this
  // run alone.
  const cli_test::Result result =
      cli_test::Run(dir, {"render", "in.png", "out.png", "--module", "Solvane.so"},
                    "env -C " + cli_test::Quote(dir.path().string()) +
                        " LD_LIBRARY_PATH=" + cli_test::Quote(dir / "path") + " ");
  EXPECT_EQ(result.status, row.status) << result.err;
  EXPECT_NE(result.err.find(row.message), std::string::npos) << result.err;
  // Holds in both directions: an output after success and none after failure.
  EXPECT_EQ(std::filesystem::exists(dir / "out.png"), row.status == 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, BareModuleName,
                         testing::Values(BareModuleCase{"NoLibraryHere", false, kModuleError,
                                                        "cannot load the module Solvane.so: "},
                                         BareModuleCase{"LibraryHere", true, 0, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// The counterpart of UnreadableFrameOfASequence: here the third file can be opened and turns out
// corrupt when it is read, by which time frames 1 and 2 are done. They are kept, so a long run
// does not lose its finished frames.
TEST(BadInput, FramesBeforeAFailureStay) {
  ScratchDir dir;
  WriteInput(dir / "seq.0001.png");
  WriteInput(dir / "seq.0002.png");
  // The file has to exist, or the run would stop for a missing frame instead.
  WriteText(dir / "seq.0003.png", "corrupt");
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / "seq.####.png", dir / "out.####.png", "--frames", "1-3"});
  EXPECT_EQ(result.status, kFileError);
  EXPECT_NE(result.err.find("cannot read '" + (dir / "seq.0003.png") + "'"), std::string::npos)
      << result.err;
  // Vectors compare in order, so the names are listed alphabetically. There is neither an
  // out.0003.png nor a temporary file.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"out.0001.png", "out.0002.png", "seq.0001.png",
                                                   "seq.0002.png", "seq.0003.png"}));
}

// Frames are written several at once but put in place in order: after one
// that cannot be put in place, none goes in.
TEST(BadInput, FramesAfterAFailedWriteAreNotPlaced) {
  ScratchDir dir;
  WriteInput(dir / "in.png");
  // A directory in the place of the second output: a file cannot be renamed over it, whatever
  // rights the user has.
  std::filesystem::create_directory(dir / "out.0002.png");
  // The input has no frame number, so one picture feeds all five frames and just the writing can
  // fail.
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / "in.png", dir / "out.####.png", "--frames", "1-5"});
  EXPECT_EQ(result.status, kFileError);
  EXPECT_NE(result.err.find("cannot write '" + (dir / "out.0002.png") + "'"), std::string::npos)
      << result.err;
  // Frame 1 came before the failure and stays. Frames 3 to 5 are absent even if they were already
  // written when frame 2 failed, and so are their temporary files.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"in.png", "out.0001.png", "out.0002.png"}));
  // The listing shows a name alone; this makes sure that the directory was not replaced by a file.
  EXPECT_TRUE(std::filesystem::is_directory(dir / "out.0002.png"));
}

// OpenImageIO is loaded only for the formats the command does not read and
// write itself: without it PNG, TIFF and EXR still render, and another
// format says what is missing.
TEST(BadInput, OnlyOtherFormatsNeedTheOpenImageIOLibrary) {
  ScratchDir dir;
  WriteInput(dir / "in.png");
  std::filesystem::create_directory(dir / "alone");
  // Copies the command and the module into a folder without the image library. The module goes
  // along because the runs below name none with --module.
  for (const std::filesystem::path file : {SOLVANE_COMMAND, SOLVANE_MODULE}) {
    std::filesystem::copy_file(file, dir.path() / "alone" / file.filename());
  }
  // In place of the command of the build, the copy without the library.
  const std::string alone =
      "sh -c 'shift; exec \"$0\" \"$@\"' " + cli_test::Quote(dir / "alone/solvane") + " ";
  for (const char* output : {"out.png", "out.tif", "out.exr"}) {
    const cli_test::Result result =
        cli_test::Run(dir, {"render", dir / "in.png", dir / output}, alone);
    EXPECT_EQ(result.status, 0) << output << ": " << result.err;
  }
  // Found by its contents, a PNG under another name needs no library either.
  std::filesystem::copy_file(dir / "in.png", dir / "png.jpg");
  EXPECT_EQ(cli_test::Run(dir, {"render", dir / "png.jpg", dir / "out.png"}, alone).status, 0);
  // For an output there are no contents to go by, so the name decides: .jpg asks for a format that
  // needs the library.
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / "in.png", dir / "out.jpg"}, alone);
  EXPECT_EQ(result.status, kFileError);
  EXPECT_NE(result.err.find("cannot write '" + (dir / "out.jpg") +
                            "': OpenImageIO, which this format needs, cannot be loaded"),
            std::string::npos)
      << result.err;
}

TEST(BadInput, UnknownCommand) {
  ScratchDir dir;
  const cli_test::Result result = cli_test::Run(dir, {"paint"});
  EXPECT_EQ(result.status, kUsageError);
  EXPECT_NE(result.err.find("unknown command 'paint'"), std::string::npos) << result.err;
}

// Every value the user gives is cut in a message beyond a line (file names
// beyond the longest path), so a mistyped paste does not flood the terminal.
struct LongValueCase {
  const char* name;
  std::vector<std::string> args;  // after "render IN OUT"
  const char* message;            // the error's start
  int status = kUsageError;
  // Counts the whole line, with the prefix and the line end. Rows that quote a file name give
  // 4500, because Linux paths may be 4096 bytes long and the rest of the message needs some room.
  std::size_t longest = 300;  // the message's length at most
};
void PrintTo(const LongValueCase& row, std::ostream* os) { *os << row.name; }

// Far longer than any message may be, yet below the 131072 bytes that Linux accepts for one
// argument. It must stand above kLongValues, whose rows are built from it when the program starts.
const std::string kLong(120000, 'x');
// With these in front, 30001 is still read as 30001, so a row gets past the check for a number and
// reaches the one for the range, whose message has to be cut as well.
const std::string kZeros(120000, '0');  // leading zeros keep a number what it is

// The messages go as far as the first characters of the value, which a cut must keep. Numbers out
// of range appear without a quote, as in `--intensity: 000`, and values that cannot be read appear
// after one, as in `'xxx`.
const LongValueCase kLongValues[] = {
    {"Position", {"--center", kLong}, "--center: 'xxx"},
    {"PositionOutOfRange", {"--center", "1," + kZeros + "40000"}, "--center: 000"},
    {"Number", {"--intensity", kLong}, "--intensity: 'xxx"},
    {"SliderOutOfRange", {"--intensity", kZeros + "30001"}, "--intensity: 000"},
    {"Choice", {"--burst", kLong}, "--burst: unknown choice 'xxx"},
    {"Colour", {"--color", kLong}, "--color: 'xxx"},
    {"ColourChannel", {"--color", "1,2," + kZeros + "300"}, "--color: 000"},
    {"Keyframe", {"--ray-length", kLong + "@"}, "--ray-length: keyframe 'xxx"},
    {"Frames", {"--frames", kLong}, "--frames: 'xxx"},
    {"Threads", {"--threads", kZeros + "5000"}, "--threads: 000"},
    {"RenderChoice", {"--depth", kLong}, "--depth: unknown value 'xxx"},
    {"PixelAspect", {"--pixel-aspect", kZeros + "11"}, "--pixel-aspect: '000"},
    {"UnknownOption", {"--" + kLong}, "unknown option --xxx"},
    {"Module", {"--module", kLong}, "module 'xxx", kModuleError, 4500},
    {"FileName", {kLong}, "render needs INPUT and OUTPUT, 3 given: ", kUsageError, 4500},
};

class LongValues : public testing::TestWithParam<LongValueCase> {};

TEST_P(LongValues, AreCutInMessages) {
  const LongValueCase& row = GetParam();
  ScratchDir dir;
  WriteInput(dir / "in.png");
  std::vector<std::string> args = {"render", dir / "in.png", dir / "out.png"};
  // The row's words come after both files, so in the FileName row the long word counts as a third
  // file, hence `3 given`.
  args.insert(args.end(), row.args.begin(), row.args.end());
  const cli_test::Result result = cli_test::Run(dir, args);
  EXPECT_EQ(result.status, row.status) << result.err;
  // Stricter than in BadInput: the message has to stand at the very start, right behind the
  // prefix.
  EXPECT_EQ(result.err.find(std::string("solvane: ") + row.message), 0) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
  // This and the next check look for the marks of a cut: the dots where the value stops and the
  // note that ends in `characters)`.
  EXPECT_NE(result.err.find("..."), std::string::npos) << result.err;
  EXPECT_NE(result.err.find(" characters)"), std::string::npos) << result.err;
  EXPECT_LE(result.err.size(), row.longest) << result.err;
}

INSTANTIATE_TEST_SUITE_P(Cases, LongValues, testing::ValuesIn(kLongValues),
                         [](const auto& info) { return std::string(info.param.name); });

// The value holds a line end and an escape sequence that clears a terminal. Printed raw, it would
// wipe the screen and leave a line that looks like the command's own message.
TEST(BadInput, ValuesKeepTheirMessageOnOneLine) {
  ScratchDir dir;
  WriteInput(dir / "in.png");
  const cli_test::Result result = cli_test::Run(
      dir, {"render", dir / "in.png", dir / "out.png", "--burst", "fade\n\x1b[2Jsolvane: fine"});
  EXPECT_EQ(result.status, kUsageError);
  // Compares the whole text, so nothing may slip in unescaped: the line end comes out as a
  // backslash and an n, the escape character as \x1B.
  EXPECT_EQ(result.err,
            "solvane: --burst: unknown choice 'fade\\n\\x1B[2Jsolvane: fine' (straight, fade or "
            "center)\n");
}

// The sanitizers reserve more address space than any limit leaves.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST(BadInput, OutOfMemoryHasAStatusOfItsOwn) {
  ScratchDir dir;
  // 4096 * 4096 * 4 = 67108864 bytes, 64 MiB in the test itself; the limit applies to the command
  // and not to this process.
  std::vector<std::uint8_t> black(static_cast<std::size_t>(4096) * 4096 * 4, 0);
  cli_test::WriteFile(dir / "big.png", 4096, 4096, black);
  // Float worlds of 4096 x 4096 take 256 MiB each: the limit leaves room for
  // the command and one of them, not for the layer and the output.
  const cli_test::Result result = cli_test::Run(
      dir, {"render", dir / "big.png", dir / "out.exr", "--depth", "32", "--threads", "1"},
      "sh -c 'ulimit -v 400000 && exec \"$0\" \"$@\"' ");
  EXPECT_EQ(result.status, kOutOfMemory);
  // The exact text, since a failed allocation must still end in an orderly message instead of an
  // abort.
  EXPECT_EQ(result.err,
            "solvane: out of memory: the machine could not give the command what "
            "this render needs\n");
  // Neither out.exr nor a temporary file is left behind.
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"big.png"}));
}

// The system refuses a thread whose stack does not fit as it refuses one over
// a limit on threads; the first is memory, not a --threads to lower.
TEST(BadInput, ThreadsWithoutMemoryForTheirStacksAreOutOfMemory) {
  ScratchDir dir;
  WriteInput(dir / "in.png");
  // `ulimit -s 8192` sets stacks of 8 MiB, which new threads take as their default size. 64 of
  // them reserve 512 MiB, while the address space is held to 100000 KiB, about 98 MiB. The count
  // itself is well within the 1024 threads that --threads accepts, so the option is not at fault.
  const cli_test::Result result =
      cli_test::Run(dir, {"render", dir / "in.png", dir / "out.png", "--threads", "64"},
                    "sh -c 'ulimit -s 8192 && ulimit -v 100000 && exec \"$0\" \"$@\"' ");
  EXPECT_EQ(result.status, kOutOfMemory);
  // The message names the stacks and their number, which sets it apart from the one for picture
  // memory in the test above.
  EXPECT_EQ(result.err,
            "solvane: out of memory: the machine could not give the command what "
            "this render needs (the stacks of 64 render threads)\n");
  EXPECT_EQ(dir.Files(), (std::vector<std::string>{"in.png"}));
}
#endif

}  // namespace
