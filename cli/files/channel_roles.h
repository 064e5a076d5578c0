// Which of a file's channels are colour and which is alpha. Alpha is only
// the channel the file marks as alpha; every other channel is colour or an
// extra channel, never taken for alpha. Where the file names its channels
// (EXR), the names decide, exactly as written: "R" is red, "r" another
// channel.
#pragma once

#include <cstddef>
#include <vector>

#include "image_file.h"

namespace cli {

struct ChannelRoles {
  // Red, green and blue: the first three channels other than alpha, or one
  // channel thrice for grey; -1 when the file has no colour (alpha only).
  int red = -1, green = -1, blue = -1;
  int alpha = -1;  // -1: none, the layer is opaque
  int count = 0;   // channels 0..count-1 are read
  // Each colour channel once: premultiplied colour is divided by alpha once
  // per channel, whatever the layout.
  std::vector<int> colour;
};

ChannelRoles RolesOf(const ImageHeader& header);

// Premultiplied colour divided by alpha where alpha is not zero, in `count`
// samples of `roles.count` channels each.
void Unpremultiply(float* samples, std::size_t count, const ChannelRoles& roles);

}  // namespace cli
