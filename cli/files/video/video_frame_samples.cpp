/*
 * Turns a band of a world's rows into packed RGBA, choosing the template by the world's pixel type
 * and the file's sample type, and flattening each row over the backdrop first when alpha is
 * dropped.
 */
#include "video/video_frame_samples.h"

#include "rows.h"
#include "sample_conversion.h"

namespace cli {
namespace {

template <typename Sample, typename Pixel>
void Samples(const sim::World& world, bool alpha, const Backdrop& backdrop, int first, int rows,
             std::vector<std::uint8_t>& bytes) {
  const PF_EffectWorld& w = *world.get();
  const auto width = static_cast<std::size_t>(w.width);
  // Holds this band only: 1920 pixels by 16 rows at 16 bits take 1920 * 16 * 4 * 2 = 245760 bytes.
  bytes.resize(width * static_cast<std::size_t>(rows) * 4 * sizeof(Sample));
  auto* out = reinterpret_cast<Sample*>(bytes.data());
  std::vector<Pixel> flattened(alpha ? 0 : width);
  // y counts the world's rows while out runs on from the start of bytes, so row `first` lands at
  // offset 0.
  for (A_long y = first; y < first + rows; ++y) {
    const Pixel* row = sim::RowOf<const Pixel>(w, y);
    if (!alpha) {
      FlattenRow(row, w.width, backdrop, flattened.data());
      row = flattened.data();
    }
    for (std::size_t x = 0; x < width; ++x) {
      *out++ = WorldToFile<Sample>(row[x].red);
      *out++ = WorldToFile<Sample>(row[x].green);
      *out++ = WorldToFile<Sample>(row[x].blue);
      *out++ = WorldToFile<Sample>(row[x].alpha);
    }
  }
}

}  // namespace

void VideoFrameSamples(const sim::World& world, SampleType type, bool alpha,
                       const Backdrop& backdrop, int first, int rows,
                       std::vector<std::uint8_t>& bytes) {
  sim::WithPixelType(world.depth(), [&](auto pixel) {
    using Pixel = typename decltype(pixel)::type;
    if (type == SampleType::k8) {
      Samples<std::uint8_t, Pixel>(world, alpha, backdrop, first, rows, bytes);
    } else {
      // Any type but k8 comes out as 16-bit samples.
      Samples<std::uint16_t, Pixel>(world, alpha, backdrop, first, rows, bytes);
    }
  });
}

}  // namespace cli
