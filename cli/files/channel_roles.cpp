#include "channel_roles.h"

#include <algorithm>
#include <initializer_list>
#include <string>
#include <string_view>

namespace cli {

namespace {

// A name split after its last dot: the layer keeps the dot.
std::string_view LayerOf(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  return dot == std::string_view::npos ? std::string_view() : name.substr(0, dot + 1);
}

// The first channel named `layer` and one of `suffixes`, exactly; -1 for
// none.
int Named(const std::vector<std::string>& names, std::string_view layer,
          std::initializer_list<std::string_view> suffixes) {
  for (std::size_t c = 0; c < names.size(); ++c) {
    const std::string_view name = names[c];
    if (LayerOf(name) != layer) continue;
    for (const std::string_view suffix : suffixes) {
      if (name.substr(layer.size()) == suffix) return static_cast<int>(c);
    }
  }
  return -1;
}

// Roles by name, case and all, where the file names its channels: alpha is
// "A" or "Alpha" of any layer; colour is R, G and B (or Red, Green and Blue),
// else Y, of the layer of the first channel besides alpha. False when the
// names give no colour, which the order then gives.
bool NamedRoles(const ImageHeader& header, ChannelRoles& roles) {
  const std::vector<std::string>& names = header.channelNames;
  if (names.empty() || names.size() != static_cast<std::size_t>(header.channels)) return false;
  roles.alpha = -1;
  for (std::size_t c = 0; c < names.size() && roles.alpha < 0; ++c) {
    const std::string_view suffix = std::string_view(names[c]).substr(LayerOf(names[c]).size());
    if (suffix == "A" || suffix == "Alpha") roles.alpha = static_cast<int>(c);
  }
  const int first = roles.alpha == 0 ? 1 : 0;
  if (first >= header.channels) return false;
  const std::string_view layer = LayerOf(names[first]);
  const int red = Named(names, layer, {"R", "Red"}), green = Named(names, layer, {"G", "Green"}),
            blue = Named(names, layer, {"B", "Blue"});
  if (red >= 0 && green >= 0 && blue >= 0) {
    roles.colour = {red, green, blue};
  } else if (const int grey = Named(names, layer, {"Y"}); grey >= 0) {
    roles.colour = {grey};
  } else {
    return false;
  }
  return true;
}

}  // namespace

ChannelRoles RolesOf(const ImageHeader& header) {
  const int n = header.channels;
  ChannelRoles roles;
  if (header.alphaChannel >= 0 && header.alphaChannel < n) roles.alpha = header.alphaChannel;
  if (!NamedRoles(header, roles)) {
    for (int c = 0; c < n && roles.colour.size() < 3; ++c) {
      if (c != roles.alpha) roles.colour.push_back(c);
    }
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
  roles.count = std::max({roles.red, roles.green, roles.blue, roles.alpha}) + 1;
  return roles;
}

void Unpremultiply(float* samples, std::size_t count, const ChannelRoles& roles) {
  if (roles.alpha < 0) return;
  const auto step = static_cast<std::size_t>(roles.count);
  for (std::size_t at = 0; at + step <= count; at += step) {
    const float alpha = samples[at + roles.alpha];
    if (alpha == 0.0f) continue;
    for (const int c : roles.colour) samples[at + c] /= alpha;
  }
}

}  // namespace cli
