// Shared set-up of the host-interface tests: our host with the effect's
// parameters registered, parameter values written into the host's store, and
// small synthetic layers at each depth.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "effect_driver.h"
#include "host.h"
#include "param_table.h"
#include "params.h"
#include "world.h"

namespace host_test {

// Registers the effect's parameters; the host then holds their defaults.
inline void RegisterParams(sim::Host& host) {
  ASSERT_EQ(SetupParams(host.InData(), host.OutData(), host.Params()), PF_Err_NONE);
}

inline PF_ParamDef& Stored(sim::Host& host, ParamIndex index) { return host.Param(ToHost(index)); }

// Values with an exact 16.16 form.
inline void SetSlider(sim::Host& host, ParamIndex index, double value) {
  Stored(host, index).u.fd.value = static_cast<PF_Fixed>(value * 65536.0);
}
inline void SetPoint(sim::Host& host, ParamIndex index, double x, double y) {
  Stored(host, index).u.td.x_value = static_cast<PF_Fixed>(x * 65536.0);
  Stored(host, index).u.td.y_value = static_cast<PF_Fixed>(y * 65536.0);
}
inline void SetPopup(sim::Host& host, ParamIndex index, A_long value) {
  Stored(host, index).u.pd.value = value;
}
inline void SetCheckbox(sim::Host& host, ParamIndex index, bool on) {
  Stored(host, index).u.bd.value = on ? 1 : 0;
}

// The parameters of one frame.
struct FrameParams {
  double centerX = 0.0, centerY = 0.0;
  double intensity = 100.0;
  double rayLength = 50.0;
  A_long burst = 2;
  bool haloAlpha = false;
  bool setColor = false;
  PF_Pixel color{255, 255, 230, 64};
};

inline void SetFrameParams(sim::Host& host, const FrameParams& p) {
  SetPoint(host, ParamIndex::Center, p.centerX, p.centerY);
  SetSlider(host, ParamIndex::Intensity, p.intensity);
  SetSlider(host, ParamIndex::RayLength, p.rayLength);
  SetPopup(host, ParamIndex::Burst, p.burst);
  SetCheckbox(host, ParamIndex::HaloAlpha, p.haloAlpha);
  SetCheckbox(host, ParamIndex::SetColor, p.setColor);
  Stored(host, ParamIndex::Color).u.cd.value = p.color;
}

// Channels given in 8-bit units at a pixel type's depth.
template <typename Pixel>
struct Units;
template <>
struct Units<PF_Pixel> {
  static PF_Pixel FromUnits(int a, int r, int g, int b) {
    return {static_cast<A_u_char>(a), static_cast<A_u_char>(r), static_cast<A_u_char>(g),
            static_cast<A_u_char>(b)};
  }
};
template <>
struct Units<PF_Pixel16> {
  static PF_Pixel16 FromUnits(int a, int r, int g, int b) {
    auto c = [](int v) { return static_cast<A_u_short>(v * 32768 / 255); };
    return {c(a), c(r), c(g), c(b)};
  }
};
template <>
struct Units<PF_PixelFloat> {
  static PF_PixelFloat FromUnits(int a, int r, int g, int b) {
    auto c = [](int v) { return v == 255 ? 1.0f : static_cast<float>(v) / 256.0f; };
    return {c(a), c(r), c(g), c(b)};
  }
};

// A layer whose pixels all differ in colour; alpha is full everywhere when
// `opaque`, else it varies too. Channels are given in 8-bit units and widened
// so that full stays full at every depth.
template <typename Pixel>
sim::World PatternLayer(A_long width, A_long height, bool opaque, A_long originX = 0,
                        A_long originY = 0) {
  sim::World layer(width, height, sim::kDepthOf<Pixel>, originX, originY);
  for (A_long y = 0; y < height; ++y) {
    for (A_long x = 0; x < width; ++x) {
      const int alpha = opaque ? 255 : (x * 53 + y * 97) % 256;
      layer.At<Pixel>(x, y) = Units<Pixel>::FromUnits(alpha, (x * 37 + y * 11) % 256,
                                                      (x * 13 + y * 71) % 256, (x * y * 7) % 256);
    }
  }
  return layer;
}

inline sim::World PatternLayer(sim::Depth depth, A_long width, A_long height, bool opaque,
                               A_long originX = 0, A_long originY = 0) {
  return sim::WithPixelType(depth, [&](auto pixel) {
    return PatternLayer<typename decltype(pixel)::type>(width, height, opaque, originX, originY);
  });
}

// Every byte of a world set to `value`, so that untouched pixels show.
inline void Paint(sim::World& world, std::byte value) {
  for (std::byte& b : world.Bytes()) b = value;
}

inline bool SameBytes(const sim::World& a, const sim::World& b) {
  return a.Bytes().size() == b.Bytes().size() &&
         std::memcmp(a.Bytes().data(), b.Bytes().data(), a.Bytes().size()) == 0;
}

inline sim::FrameSettings AtDepth(sim::Depth depth) {
  sim::FrameSettings settings;
  settings.depth = depth;
  return settings;
}

inline const char* DepthName(sim::Depth depth) {
  switch (depth) {
    case sim::Depth::k8:
      return "8";
    case sim::Depth::k16:
      return "16";
    case sim::Depth::kFloat:
      break;
  }
  return "Float";
}

}  // namespace host_test
