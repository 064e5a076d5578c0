// The header OpenImageIO keeps for an open image file: size, data window,
// channels, sample type and metadata.
#pragma once

#include <OpenImageIO/imageio.h>

namespace cli {

inline const OIIO::ImageSpec& HeaderOf(const OIIO::ImageInput& in) { return in.spec(); }
inline const OIIO::ImageSpec& HeaderOf(const OIIO::ImageOutput& out) { return out.spec(); }

}  // namespace cli
