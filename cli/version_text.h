// What the command says of the versions in use: its own, the module's as the
// module answers its global set-up, and the image libraries'.
#pragma once

#include <string>

#include "AE_Effect.h"

namespace cli {

// "3.4.0 (release, build 0)" from a version packed as PF_VERSION packs it.
std::string ModuleVersionText(A_u_long version);

// "solvane 3.4.0, module 3.4.0 (release, build 0)": the line `about` ends with.
std::string VersionLine(A_u_long moduleVersion);

// What `solvane --version` prints, a line each: the command; the module, its
// version and file, or `moduleProblem` when it could not be loaded; the image
// libraries at run time. OpenImageIO is named but not loaded: loading it
// takes longer than everything else the command prints here.
std::string VersionText(A_u_long moduleVersion, const std::string& modulePath,
                        const std::string& moduleProblem);

}  // namespace cli
