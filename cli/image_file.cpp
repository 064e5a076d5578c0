/*
 * Tells how many bytes one sample of each type takes.
 */
#include "image_file.h"

namespace cli {

std::size_t SampleBytes(SampleType type) {
  switch (type) {
    case SampleType::k8:
      return 1;
    case SampleType::k16:
      return 2;
    case SampleType::kFloat:
      return 4;
  }
  // Reached only by a value none of the cases names.
  return 4;
}

}  // namespace cli
