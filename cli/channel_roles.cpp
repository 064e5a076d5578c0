/*
 * Splits a pixel's channels into colour and alpha, then uses that layout to divide the colour by
 * alpha in place.
 */
#include "channel_roles.h"

#include <algorithm>

namespace cli {

ChannelRoles RolesOf(const ImageHeader& header) {
  const int n = header.channels;
  ChannelRoles roles;
  if (header.alphaChannel >= 0 && header.alphaChannel < n) roles.alpha = header.alphaChannel;
  for (int c = 0; c < n && roles.colour.size() < 3; ++c) {
    if (c != roles.alpha) roles.colour.push_back(c);
  }
  // Two channels besides alpha are grey and an extra channel.
  if (roles.colour.size() == 2) roles.colour.resize(1);
  if (roles.colour.size() == 3) {
    roles.red = roles.colour[0];
    roles.green = roles.colour[1];
    roles.blue = roles.colour[2];
  } else if (roles.colour.size() == 1) {
    roles.red = roles.green = roles.blue = roles.colour[0];
  }
  // Channels past the last one used are not counted: five channels without alpha give roles 0, 1,
  // 2 and a count of 3.
  roles.count = std::max({roles.red, roles.green, roles.blue, roles.alpha}) + 1;
  return roles;
}

void Unpremultiply(std::vector<float>& samples, const ChannelRoles& roles) {
  if (roles.alpha < 0) return;
  const auto step = static_cast<std::size_t>(roles.count);
  for (std::size_t at = 0; at + step <= samples.size(); at += step) {
    const float alpha = samples[at + roles.alpha];
    // Colour under zero alpha stays as it is, since dividing would give infinities or NaN.
    if (alpha == 0.0f) continue;
    for (const int c : roles.colour) samples[at + c] /= alpha;
  }
}

}  // namespace cli
