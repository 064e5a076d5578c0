// A world's depth and the samples a file hands over for it: 8-bit, 16-bit
// and float, one for one.
#pragma once

#include "image_file.h"
#include "pixel_depth.h"

namespace cli {

inline sim::Depth DepthOf(SampleType type) {
  switch (type) {
    case SampleType::k8:
      return sim::Depth::k8;
    case SampleType::k16:
      return sim::Depth::k16;
    case SampleType::kFloat:
      return sim::Depth::kFloat;
  }
  return sim::Depth::kFloat;
}

inline SampleType SampleTypeOf(sim::Depth depth) {
  switch (depth) {
    case sim::Depth::k8:
      return SampleType::k8;
    case sim::Depth::k16:
      return SampleType::k16;
    case sim::Depth::kFloat:
      return SampleType::kFloat;
  }
  return SampleType::kFloat;
}

}  // namespace cli
