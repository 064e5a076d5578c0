// A stream's codec and its packets as plain values (media_streams.h) and
// back, for copying a stream from the file read to the file written.
#pragma once

#include "video/ffmpeg_handles.h"
#include "video/media_streams.h"

namespace cli::ffmpeg {

CodecParameters CodecParametersOf(const AVStream& stream);
// `packet` of the copied stream numbered `stream`.
MediaPacket MediaPacketOf(const AVPacket& packet, int stream);

// The writer's side: `parameters` into a stream's own. False when FFmpeg
// has no memory for them.
bool FillCodecParameters(const CodecParameters& parameters, AVCodecParameters& into);

}  // namespace cli::ffmpeg
