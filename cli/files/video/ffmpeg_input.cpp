#include "video/ffmpeg_input.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <memory>
#include <mutex>
#include <new>
#include <set>
#include <string_view>

namespace cli::ffmpeg {
namespace {

// libavformat's own buffer size for a file.
constexpr int kBufferBytes = 32 * 1024;
// No protocol has this name: libavformat opens none, whichever a demuxer
// asks for.
constexpr const char* kNoProtocol = "solvane-none";

// The frames a file may declare: any file those of 4096x2160 pixels (DCI
// 4K, UHD within it), larger ones a larger file, eight pixels for each of
// its bytes (8K from 4.2 MB), never more than the command reads of an
// image. Real video holds far more bytes than that; a small file declaring
// a huge picture would only make both processes take gigabytes, and one
// under 1 MB stays within 2 GB for both even when the command encodes
// H.264.
constexpr double kPixelsOfAnyFile = 4096.0 * 2160.0;
constexpr double kPixelsPerByte = 8.0;
constexpr double kMaxFramePixels = 16384.0 * 16384.0;

// Demuxers whose files are lists of other files to read: refused before
// they open, beside every file they would open.
constexpr std::string_view kListsOfFiles[] = {"concat", "dash", "hls", "imf"};

// What a demuxer asked to open, in a line of printable text, cut short.
std::string Shown(const char* url) {
  constexpr std::size_t kLongest = 80;
  std::string shown;
  for (const char* at = url ? url : ""; *at && shown.size() < kLongest; ++at) {
    shown += *at >= ' ' && *at <= '~' ? *at : '?';
  }
  return url && std::strlen(url) > kLongest ? shown + "..." : shown;
}

// The files open, so that a context's opaque is taken for one only when it
// is one: a nested demuxer may hand the refusal a context of its own.
std::mutex gOpenMutex;
std::set<const InputFile*> gOpen;

// One demuxer's place in the file.
struct Cursor {
  int file;
  std::int64_t position;
  std::int64_t bytes;
};

int ReadAt(void* opaque, std::uint8_t* buffer, int size) {
  auto& cursor = *static_cast<Cursor*>(opaque);
  for (;;) {
    const ssize_t got = pread(cursor.file, buffer, static_cast<std::size_t>(size), cursor.position);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return AVERROR(errno);
    if (got == 0) return AVERROR_EOF;
    cursor.position += got;
    return static_cast<int>(got);
  }
}

std::int64_t SeekTo(void* opaque, std::int64_t offset, int whence) {
  auto& cursor = *static_cast<Cursor*>(opaque);
  std::int64_t position = 0;
  switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
      return cursor.bytes;
    case SEEK_SET:
      position = offset;
      break;
    case SEEK_CUR:
      position = cursor.position + offset;
      break;
    case SEEK_END:
      position = cursor.bytes + offset;
      break;
    default:
      return AVERROR(EINVAL);
  }
  if (position < 0) return AVERROR(EINVAL);
  cursor.position = position;
  return position;
}

}  // namespace

void FreeOwnInput(AVIOContext* input) {
  if (!input) return;
  delete static_cast<Cursor*>(input->opaque);
  av_freep(&input->buffer);
  avio_context_free(&input);
}

InputFile::InputFile() {
  const std::lock_guard lock(gOpenMutex);
  gOpen.insert(this);
}

InputFile::~InputFile() {
  {
    const std::lock_guard lock(gOpenMutex);
    gOpen.erase(this);
  }
  if (file_ >= 0) close(file_);
}

bool InputFile::Open(const std::string& path, std::string& why) {
  path_ = path;
  // Not blocking, so that a FIFO is found out instead of waited on.
  file_ = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  struct stat status {};
  if (file_ < 0 || fstat(file_, &status) != 0) {
    why = std::string("it cannot be opened: ") + std::strerror(errno);
    return false;
  }
  if (!S_ISREG(status.st_mode)) {
    why = "it is not a regular file";
    return false;
  }
  bytes_ = status.st_size;
  return true;
}

int InputFile::OpenDemuxer(Format& demuxer, AVDictionary** options) {
  auto cursor = std::make_unique<Cursor>(Cursor{file_, 0, bytes_});
  AVFormatContext* format = avformat_alloc_context();
  auto* buffer = static_cast<std::uint8_t*>(av_malloc(kBufferBytes));
  AVIOContext* input =
      buffer ? avio_alloc_context(buffer, kBufferBytes, 0, cursor.get(), &ReadAt, nullptr, &SeekTo)
             : nullptr;
  if (!format || !input) {
    if (!input) av_free(buffer);
    avio_context_free(&input);
    avformat_free_context(format);
    throw std::bad_alloc();
  }
  cursor.release();  // the input's now, freed with it
  const AVInputFormat* kind = nullptr;
  const int probed = av_probe_input_buffer2(input, &kind, path_.c_str(), nullptr, 0, 0);
  const bool list =
      probed >= 0 && std::find(std::begin(kListsOfFiles), std::end(kListsOfFiles),
                               std::string_view(kind->name)) != std::end(kListsOfFiles);
  if (probed < 0 || list) {
    if (list)
      refused_ = std::string("is a list of other files to read (FFmpeg's ") + kind->name + ")";
    avformat_free_context(format);
    FreeOwnInput(input);
    return probed < 0 ? probed : AVERROR(EPERM);
  }
  format->pb = input;
  format->flags |= AVFMT_FLAG_CUSTOM_IO;
  format->opaque = this;
  format->io_open = &RefuseOpening;
  // Demuxers that open a file of their own (concat) do so through the
  // protocols, which these lists leave none of.
  av_dict_set(options, "protocol_whitelist", kNoProtocol, 0);
  const int opened = avformat_open_input(&format, path_.c_str(), kind, options);
  if (opened < 0) {
    // avformat_open_input has freed the context but not its input.
    FreeOwnInput(input);
    return opened;
  }
  demuxer.reset(format);
  return 0;
}

std::int64_t InputFile::LargestFrame() const {
  const double pixels = std::max(static_cast<double>(bytes_) * kPixelsPerByte, kPixelsOfAnyFile);
  return static_cast<std::int64_t>(std::min(pixels, kMaxFramePixels));
}

// Nested demuxers that copy this function without the context's opaque are
// refused all the same.
int InputFile::RefuseOpening(AVFormatContext* format, AVIOContext**, const char* url, int,
                             AVDictionary**) {
  const std::lock_guard lock(gOpenMutex);
  auto* file = static_cast<InputFile*>(format->opaque);
  if (gOpen.contains(file) && file->refused_.empty()) {
    file->refused_ = "names another file to read ('" + Shown(url) + "')";
  }
  return AVERROR(EPERM);
}

}  // namespace cli::ffmpeg
