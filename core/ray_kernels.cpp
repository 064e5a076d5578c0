/*
 * Turns the run-time Burst mode, colour source and Halo Alpha into one of twelve compiled kernels
 * per depth: ChooseRayKernel settles the two flags, then KernelFor the mode.
 */
#include "ray_kernels.h"

namespace {

template <typename Pixel, bool SetColor, bool Halo>
RayKernel<Pixel> KernelFor(BurstMode burst) {
  using ray_kernel::RayKernelOf;
  switch (burst) {
    case BurstMode::Straight:
      return RayKernelOf<Pixel, BurstMode::Straight, SetColor, Halo>;
    case BurstMode::Fade:
      return RayKernelOf<Pixel, BurstMode::Fade, SetColor, Halo>;
    case BurstMode::Center:
      return RayKernelOf<Pixel, BurstMode::Center, SetColor, Halo>;
  }
  return nullptr;
}

}  // namespace

template <typename Pixel>
RayKernel<Pixel> ChooseRayKernel(BurstMode burst, bool setColor, bool haloAlpha) {
  if (setColor) {
    return haloAlpha ? KernelFor<Pixel, true, true>(burst) : KernelFor<Pixel, true, false>(burst);
  }
  return haloAlpha ? KernelFor<Pixel, false, true>(burst) : KernelFor<Pixel, false, false>(burst);
}

// The template's body is visible only in this source file, so a depth without an instantiation
// here would fail to link.
template RayKernel<PF_Pixel> ChooseRayKernel<PF_Pixel>(BurstMode, bool, bool);
template RayKernel<PF_Pixel16> ChooseRayKernel<PF_Pixel16>(BurstMode, bool, bool);
template RayKernel<PF_PixelFloat> ChooseRayKernel<PF_PixelFloat>(BurstMode, bool, bool);
