// An EXR file's names as OpenImageIO reads them: the order it presents the
// channels in, the channel it takes for alpha, and attribute names, which it
// finds in any case. Followed here so that a file reads alike through either
// library.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace cli {

// `names` in presentation order: channels of no layer first, then layer by
// layer ("diffuse." before "specular."), and within a layer R, G, B, Y, A and
// the other names the field reserves before the rest, which follow by name.
std::vector<std::string> ExrPresentationOrder(std::vector<std::string> names);

// The first channel of `ordered` whose name, past its layer, is "A" or
// "Alpha" in any case; -1 for none.
int ExrAlphaChannel(const std::vector<std::string>& ordered);

// Whether two names are one in any case of their ASCII letters.
bool ExrSameName(std::string_view a, std::string_view b);

}  // namespace cli
