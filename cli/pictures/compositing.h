// The rays over the picture they came from, for the front ends that have no
// layer blend modes of their own (the command, the preview, the frei0r
// plug-in). The module's output itself is never changed by a mode: it is
// composited afterwards, on our side of the host.
//
// With straight colour C and alpha a of each pixel as numbers (8-bit / 255,
// 16-bit / 32768, float as it is), premultiplied colour P = C a, rays r and
// source s, every mode but replace gives the union alpha
//   a = a_r + a_s (1 - a_r)
// and the straight colour C = P / a of
//   over     P = P_r + P_s (1 - a_r)     (Porter-Duff over)
//   add      P = P_s + P_r
//   screen   P = P_s + P_r - P_s P_r
// Where a is 0 the source pixel stays. replace is the rays as the module
// rendered them. Computed in double; 8 and 16-bit results are rounded once to
// the nearest value (halves up) and clamped, float results are neither.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "world.h"

namespace cli {

enum class CompositeMode { kReplace, kOver, kAdd, kScreen };

// The modes as users name them, in the order the help lists them.
struct CompositeModeName {
  std::string_view name;
  CompositeMode mode;
};
inline constexpr CompositeModeName kCompositeModes[] = {{"replace", CompositeMode::kReplace},
                                                        {"over", CompositeMode::kOver},
                                                        {"add", CompositeMode::kAdd},
                                                        {"screen", CompositeMode::kScreen}};

std::optional<CompositeMode> CompositeModeNamed(std::string_view name);
std::string_view NameOf(CompositeMode mode);
// "replace, over, add or screen", for help texts and messages.
std::string CompositeModeList();

// `rays` composited onto `source`, both straight alpha at one depth: the
// rays' origin_x/origin_y place them in the source's pixel grid. The result
// covers the rays and the source, where the rays did not reach with the
// source alone; it is the rays' own world, composited in place, when they
// cover the source. replace returns the rays untouched.
std::unique_ptr<sim::World> CompositeOntoSource(std::unique_ptr<sim::World> rays,
                                                const sim::World& source, CompositeMode mode);

// An opaque colour behind pictures stored without alpha, 0 to 255 a channel.
using Backdrop = std::array<int, 3>;

// `width` pixels over an opaque backdrop, as `over` gives them at their
// depth: what a file without alpha holds of a picture with it. Pixel is
// PF_Pixel, PF_Pixel16 or PF_PixelFloat.
template <typename Pixel>
void FlattenRow(const Pixel* row, A_long width, const Backdrop& backdrop, Pixel* out);

// Whether any pixel is less than opaque.
bool HasTransparency(const sim::World& world);

}  // namespace cli
