// The plug-in's identity as OpenFX hosts list it and save it in projects.
#pragma once

#include <string_view>

namespace cli::openfx {

// Reverse-domain, never to change: projects name the effect by it.
inline constexpr const char* kPluginIdentifier = "org.solvane.rays";
inline constexpr const char* kPluginLabel = "Solvane Rays";
inline constexpr const char* kPluginGrouping = "Solvane";
inline constexpr const char* kPluginDescription =
    "Volumetric light rays cast from the picture's own content";
// From the bundle's binary to the module: the build tree keeps the bundle in
// the module's folder, an install in OFX/Plugins under the prefix.
inline constexpr std::string_view kModuleFromPlugin[] = {"../../..", SOLVANE_MODULE_FROM_PLUGIN};

}  // namespace cli::openfx
