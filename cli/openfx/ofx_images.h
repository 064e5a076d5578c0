// The host's images and our host's worlds. OpenFX images run up from their
// bottom row (row bytes may be negative), hold 8-bit (0 to 255), 16-bit (0
// to 65535), half or float samples, RGBA or RGB, straight or premultiplied;
// our worlds run down from the top in the module's depths with straight
// alpha. 8 and 16-bit samples convert as the command converts a file's, so
// that a frame equals `solvane render` of the same pixels.
#pragma once

#include <memory>

#include "ofx_suites.h"
#include "world.h"

namespace cli::openfx {

// An image the host lends for the action, given back when this goes.
class HostImage {
 public:
  // Throws std::runtime_error when the host has no image there.
  HostImage(OfxImageClipHandle clip, OfxTime time);
  ~HostImage();
  HostImage(const HostImage&) = delete;
  HostImage& operator=(const HostImage&) = delete;

  Properties Props() const { return Properties(image_); }
  // The image's whole extent in pixels, which its bounds may not cover.
  OfxRectI RegionOfDefinition() const;
  double PixelAspect() const;

 private:
  OfxPropertySetHandle image_ = nullptr;
};

// The world the module reads of `image`: its region of definition, the
// pixels outside its bounds transparent, at the module's depth for the
// image's (half as float), straight alpha, RGB opaque.
std::unique_ptr<sim::World> WorldOf(const HostImage& image);

// The rendered world, which covers `layer` (the source's region of
// definition in pixels), into `output` within `window` and the output's
// bounds; pixels outside the layer are transparent black. Premultiplied
// where the output image is.
void WriteWorld(const sim::World& rendered, const OfxRectI& layer, const HostImage& output,
                const OfxRectI& window);

}  // namespace cli::openfx
