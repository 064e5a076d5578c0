#include "video/video_containers.h"

#include "file_names.h"

namespace cli {
namespace {

// H.264 where a file must play everywhere, ProRes 4444 with alpha for
// editing, FFV1 for lossless archives with alpha, VP9 with alpha for the web.
// A source's audio the container does not take goes in its usual codec:
// AAC in mp4 and mov, Opus in webm, FLAC (lossless, as FFV1) in the rare
// case Matroska refuses one.
constexpr VideoContainer kContainers[] = {{".mp4", "mp4", "libx264", "aac"},
                                          {".mov", "mov", "prores_ks", "aac"},
                                          {".mkv", "matroska", "ffv1", "flac"},
                                          {".webm", "webm", "libvpx-vp9", "libopus"}};

}  // namespace

const VideoContainer* VideoContainerOf(const std::string& path) {
  const std::string extension = LowerCaseExtension(path);
  for (const VideoContainer& container : kContainers) {
    if (extension == container.extension) return &container;
  }
  return nullptr;
}

std::string VideoExtensionList() {
  std::string list;
  const std::size_t count = std::size(kContainers);
  for (std::size_t i = 0; i < count; ++i) {
    list += i == 0 ? "" : (i + 1 == count ? " or " : ", ");
    list += kContainers[i].extension;
  }
  return list;
}

}  // namespace cli
