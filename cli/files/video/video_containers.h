// The video files the command writes, known by their extension without
// loading FFmpeg: a still render never pays for the video libraries.
#pragma once

#include <string>

namespace cli {

struct VideoContainer {
  const char* extension;     // lower case, with its dot
  const char* muxer;         // libavformat's short name of the container
  const char* defaultCodec;  // the encoder used without --codec
  const char* audioCodec;    // the encoder of a source's audio it does not take as it is
};

// The container a file of that name is written as; nullptr for a name of no
// video container.
const VideoContainer* VideoContainerOf(const std::string& path);

inline bool IsVideoOutput(const std::string& path) { return VideoContainerOf(path) != nullptr; }

// ".mp4, .mov, .mkv or .webm", for messages.
std::string VideoExtensionList();

}  // namespace cli
