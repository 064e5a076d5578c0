// Which files the command reads as videos: by their names' extensions,
// before anything is opened, so that a still image never loads FFmpeg.
#pragma once

#include <string>

namespace cli {

bool IsVideoName(const std::string& path);

}  // namespace cli
