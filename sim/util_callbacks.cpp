// The utility callbacks of `in_data->utils`: fill, the iterators and the
// string and number helpers.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "host_state.h"
#include "iterators.h"
#include "rects.h"
#include "rows.h"
#include "samplers.h"

namespace sim {
namespace {

// A host cannot know the buffer an effect formats into; the longest text it
// writes is cut here, well above any record's text, rather than run on.
constexpr std::size_t kSprintfLimit = 4096;

// An 8-bit colour at a world's depth.
PF_Pixel Widened(const PF_Pixel& c, std::type_identity<PF_Pixel>) { return c; }

PF_Pixel16 Widened(const PF_Pixel& c, std::type_identity<PF_Pixel16>) {
  auto channel = [](A_u_char v) { return static_cast<A_u_short>((v * 32768 + 127) / 255); };
  return {channel(c.alpha), channel(c.red), channel(c.green), channel(c.blue)};
}

PF_PixelFloat Widened(const PF_Pixel& c, std::type_identity<PF_PixelFloat>) {
  auto channel = [](A_u_char v) { return static_cast<PF_FpShort>(v) / 255.0f; };
  return {channel(c.alpha), channel(c.red), channel(c.green), channel(c.blue)};
}

// No colour: transparent black. No rectangle: the whole world; a rectangle
// (in the world's own pixels) is cut to the world. An 8-bit colour is widened
// for a deep world. A world our host did not make is 16-bit when flagged deep,
// else 8-bit.
PF_Err Fill(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect,
            PF_EffectWorld* world) {
  HostState* state = StateOf(effect_ref);
  if (!state || !world) return PF_Err_BAD_CALLBACK_PARAM;
  state->fills.fetch_add(1);
  if (const PF_Err err = state->failures.Check(Callback::Fill)) return err;
  PF_LRect rect{0, 0, world->width, world->height};
  if (dst_rect) rect = Intersection(rect, *dst_rect);
  if (IsEmpty(rect) || !world->data) return PF_Err_NONE;
  const PF_Pixel value = color ? *color : PF_Pixel{0, 0, 0, 0};
  const Depth depth = DepthOfWorld(world).value_or(
      (world->world_flags & PF_WorldFlag_DEEP) ? Depth::k16 : Depth::k8);
  WithPixelType(depth, [&](auto pixel) {
    const auto widened = Widened(value, pixel);
    for (A_long y = rect.top; y < rect.bottom; ++y) {
      auto* row = RowOf<typename decltype(pixel)::type>(*world, y);
      std::fill(row + rect.left, row + rect.right, widened);
    }
  });
  return PF_Err_NONE;
}

// The string and number helpers carry no effect reference and answer no
// error code: a failure made for them can only throw.
void CheckHelper(Callback which) {
  if (HostState* state = CurrentState()) state->failures.Check(which);
}

PF_FpLong Sqrt(PF_FpLong value) {
  CheckHelper(Callback::SquareRoot);
  return SquareRoot(value);
}

// Like the C function, but never writes more than kSprintfLimit characters
// with the terminating zero; returns the length written.
__attribute__((format(printf, 2, 3))) A_long Sprintf(A_char* buffer, const A_char* format, ...) {
  CheckHelper(Callback::Sprintf);
  if (!buffer || !format) return -1;
  va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(buffer, kSprintfLimit, format, args);
  va_end(args);
  if (length < 0) return length;
  return static_cast<A_long>(
      std::min<std::size_t>(static_cast<std::size_t>(length), kSprintfLimit - 1));
}

A_char* Strcpy(A_char* dst, const A_char* src) {
  CheckHelper(Callback::Strcpy);
  if (!dst || !src) return dst;
  return std::strcpy(dst, src);
}

}  // namespace

void WireUtilCallbacks(HostState& state) {
  state.utils.fill = Fill;
  state.utils.iterate = Iterate8;
  state.utils.iterate16 = Iterate16;
  state.utils.ansi.sqrt = Sqrt;
  state.utils.ansi.sprintf = Sprintf;
  state.utils.ansi.strcpy = Strcpy;
}

}  // namespace sim
