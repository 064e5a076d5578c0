// The one file a video reader was handed, as libavformat reads it: through
// the descriptor the reader opened, never by a name found inside the file.
// A demuxer that asks for another file (a playlist's segments, a concat
// list's entries, an image sequence, a reference in a mov) is refused it,
// and no protocol is allowed, so nothing but the file is read whatever it
// names: another file, a FIFO, a device or an address on the network.
#pragma once

#include <cstdint>
#include <string>

#include "video/ffmpeg_handles.h"

namespace cli::ffmpeg {

class InputFile {
 public:
  InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  // The file at `path`, which must be a regular one (a FIFO would block);
  // false with why in `why` when it cannot be read.
  bool Open(const std::string& path, std::string& why);
  std::int64_t Bytes() const { return bytes_; }
  // The most pixels a frame of this file may have: more than a file of its
  // size can hold is a picture it only declares.
  std::int64_t LargestFrame() const;

  // A demuxer over the file from its start, with `options` (which it
  // consumes) for avformat_open_input; FFmpeg's error code, 0 on success.
  // Each demuxer reads at its own position.
  int OpenDemuxer(Format& demuxer, AVDictionary** options);
  // What was refused first, in words after "it": the file a demuxer asked
  // to open, or a list of other files; empty for none.
  const std::string& Refused() const { return refused_; }

 private:
  static int RefuseOpening(AVFormatContext* format, AVIOContext** input, const char* url, int flags,
                           AVDictionary** options);

  int file_ = -1;
  std::int64_t bytes_ = 0;
  std::string path_;
  std::string refused_;
};

}  // namespace cli::ffmpeg
