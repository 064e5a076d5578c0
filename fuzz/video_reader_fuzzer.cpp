// Videos of arbitrary bytes read as the decoder process reads them, through
// FFmpeg's libraries behind the command's video reader: the first byte
// picks the file name's extension, which FFmpeg's probing weighs, the rest
// is the file. A file the reader refuses must say why; one it opens must
// give frames of its format's size, in order and out of it, or say why
// not, and its audio packets must end. FFmpeg's lack of memory, which a
// file that claims too much brings, comes as std::bad_alloc, which ends the
// decoder process as it ends a file here.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "video/ffmpeg_video_reader.h"

extern "C" {
#include <libavutil/log.h>
}

namespace {

const char* const kExtensions[] = {".mp4", ".mov", ".mkv", ".webm", ".avi",
                                   ".mxf", ".ts",  ".flv", ".y4m",  ""};

// Frames decoded at most for one input, and the most pixels a frame may
// claim, so that one input costs little.
constexpr std::int64_t kMaxPixels = 1 << 20;
constexpr std::size_t kMaxAudioReads = 64;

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

void Read(const std::string& path) {
  const std::unique_ptr<cli::VideoReader> reader = cli::MakeFfmpegVideoReader();
  if (!reader->Open(path, 0)) {
    Require(!reader->Error().empty());
    return;
  }
  const cli::VideoFormat& format = reader->Format();
  Require(format.width > 0 && format.height > 0 && format.frameCount > 0);
  if (std::int64_t{format.width} * format.height > kMaxPixels) return;
  const std::int64_t last = format.frameCount - 1;
  for (const std::int64_t index : {std::int64_t{0}, last, std::int64_t{1}, last / 2}) {
    if (index > last) continue;
    Require(reader->FramesToDecode(index) >= 1);
    cli::VideoFrame frame;
    if (reader->ReadFrame(index, frame)) {
      Require(frame.samples.size() == cli::FrameBytes(format));
    } else {
      Require(!reader->Error().empty());
    }
  }
  std::vector<cli::MediaPacket> packets;
  for (std::size_t i = 0; i < kMaxAudioReads; ++i) {
    if (!reader->ReadAudioPackets(64 * 1024, packets) || packets.empty()) break;
    for (const cli::MediaPacket& packet : packets) {
      Require(packet.stream >= 0 &&
              static_cast<std::size_t>(packet.stream) < reader->AudioStreams().size());
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  av_log_set_level(AV_LOG_QUIET);
  gStem = std::filesystem::temp_directory_path() /
          ("solvane-video-fuzz-" + std::to_string(getpid()) + "-clip");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const std::string path = gStem + kExtensions[data[0] % std::size(kExtensions)];
  Require(WriteFile(path, data + 1, size - 1));
  try {
    Read(path);
  } catch (const std::bad_alloc&) {
  }
  std::remove(path.c_str());
  return 0;
}
