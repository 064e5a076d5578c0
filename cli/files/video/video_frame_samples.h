// A rendered world as the RGBA rows a video writer takes.
#pragma once

#include <cstdint>
#include <vector>

#include "compositing.h"
#include "image_file.h"
#include "world.h"

namespace cli {

// The world's pixels as interleaved RGBA samples of `type` (k8 or k16, the
// file's scales of sample_conversion.h), straight alpha, rows from the top,
// into `bytes`. Without `alpha`, the pixels over the backdrop, opaque.
void VideoFrameSamples(const sim::World& world, SampleType type, bool alpha,
                       const Backdrop& backdrop, std::vector<std::uint8_t>& bytes);

}  // namespace cli
