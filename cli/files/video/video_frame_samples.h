// A rendered world as the RGBA rows a video writer takes.
#pragma once

#include <cstdint>
#include <vector>

#include "compositing.h"
#include "image_file.h"
#include "world.h"

namespace cli {

// Rows first to first + rows - 1 of the world as interleaved RGBA samples
// of `type` (k8 or k16, the file's scales of sample_conversion.h), straight
// alpha, into `bytes`. Without `alpha`, the pixels over the backdrop, opaque.
void VideoFrameSamples(const sim::World& world, SampleType type, bool alpha,
                       const Backdrop& backdrop, int first, int rows,
                       std::vector<std::uint8_t>& bytes);

}  // namespace cli
