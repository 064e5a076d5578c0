// Image files of arbitrary bytes read as a layer, as the command reads its
// inputs: the first byte picks the file name's extension (and with it our own
// PNG, TIFF or EXR reader, or the reader OpenImageIO tries first), the next
// two the depth and the resolution, the rest is the file. A file the readers
// refuse must come back as a file error naming the file; one they read must
// fill a world of the asked size and depth. OpenImageIO reads in the
// command's decoder process, as in the command: whatever a file makes the
// library do, this process must come through it.
#include <sanitizer/common_interface_defs.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "command_error.h"
#include "image_formats.h"
#include "image_reader.h"
#include "unsafe_headers.h"

namespace {

// The formats of the field, and none, which makes the library try them all.
const char* const kExtensions[] = {"",     ".png", ".tif",  ".exr", ".jpg", ".dpx", ".cin", ".tga",
                                   ".bmp", ".hdr", ".psd",  ".ppm", ".pfm", ".sgi", ".iff", ".rla",
                                   ".pic", ".gif", ".webp", ".jp2", ".dds", ".ico", ".fits"};

const std::optional<sim::Depth> kDepths[] = {std::nullopt, sim::Depth::k8, sim::Depth::k16,
                                             sim::Depth::kFloat};

// The layer is made at the size a header claims before a pixel is read, and
// the library's codecs allocate by the header too: files claiming more than
// this are skipped, so that one input costs little.
constexpr double kMaxClaimedBytes = 64.0 * 1024 * 1024;

std::string gStem;

void Require(bool holds) {
  if (!holds) __builtin_trap();
}

bool WriteFile(const std::string& path, const uint8_t* data, size_t size) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (!file) return false;
  const bool written = std::fwrite(data, 1, size, file) == size;
  return std::fclose(file) == 0 && written;
}

// The header is read as the command reads it, by the reader it picks for
// the file.
bool ClaimsTooMuch(const std::string& path) {
  // The reader refuses these before the library opens them; opened here
  // they would take what they claim.
  if (cli::HeaderCheck check; !check.Passes(path)) return false;
  const cli::ReaderResult in = cli::OpenImageFile(path, cli::ImageLibrary::kFormatsOwn);
  if (!in) return false;
  const cli::ImageHeader& header = in->Header();
  // As floats, in the reader's buffers and in the layer, which is the
  // display window.
  const double samples = static_cast<double>(std::max(header.width, 0)) *
                         std::max(header.height, 0) * std::max(header.channels, 4);
  const double layer =
      static_cast<double>(std::max(header.fullWidth, 0)) * std::max(header.fullHeight, 0) * 4;
  return std::max(samples, layer) * sizeof(float) * 2 > kMaxClaimedBytes;
}

void Read(const std::string& path, std::optional<sim::Depth> depth, int downsample) {
  try {
    const cli::Layer layer = cli::ReadLayer(path, depth, downsample);
    Require(layer.fullWidth > 0 && layer.fullHeight > 0);
    Require(layer.world->width() == (layer.fullWidth + downsample - 1) / downsample);
    Require(layer.world->height() == (layer.fullHeight + downsample - 1) / downsample);
    Require(layer.world->depth() == depth.value_or(layer.fileDepth));
    Require(!layer.pixelAspect || (*layer.pixelAspect > 0.0 && std::isfinite(*layer.pixelAspect)));
  } catch (const cli::CommandError& error) {
    Require(error.status() == cli::ExitStatus::kFileError);
    Require(std::string(error.what()).starts_with("cannot read '" + path + "': "));
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The reader sends stderr to /dev/null while the codecs run; a sanitizer
  // report from inside them goes to the real one.
  __sanitizer_set_report_fd(reinterpret_cast<void*>(static_cast<intptr_t>(dup(STDERR_FILENO))));
  // One file per process, removed after each input.
  gStem = std::filesystem::temp_directory_path() /
          ("solvane-image-fuzz-" + std::to_string(getpid()) + "-layer");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const std::string path = gStem + kExtensions[data[0] % std::size(kExtensions)];
  Require(WriteFile(path, data + 3, size - 3));
  if (!ClaimsTooMuch(path)) Read(path, kDepths[data[1] % 4], data[2] % 4 + 1);
  std::remove(path.c_str());
  return 0;
}
