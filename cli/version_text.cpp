/*
 * Formats the packed module version and joins it with the command's own version and those of the
 * image libraries.
 */
#include "version_text.h"

#include "formats/library_versions.h"

namespace cli {
namespace {

// The stages PF_VERSION packs, by value.
constexpr const char* kStages[] = {"develop", "alpha", "beta", "release"};

std::string ImageLibrariesLine() {
  std::string line;
  for (const LibraryVersion& library : ImageLibraryVersions()) {
    line += (line.empty() ? "" : ", ") + library.name + " " + library.version;
  }
  return line + "; OpenImageIO is loaded only for the other formats";
}

}  // namespace

std::string ModuleVersionText(A_u_long version) {
  const auto field = [version](int shift, A_u_long mask) {
    return std::to_string((version >> shift) & mask);
  };
  // From the top: 12 bits, 4 bits and 4 bits of version number, 2 bits of stage and 9 bits of
  // build. 1705472 is 3 << 19 plus 4 << 15 plus 3 << 9, so it reads "3.4.0 (release, build 0)".
  // The mask 0x3 keeps the index within the four stages.
  return field(19, 0xFFF) + "." + field(15, 0xF) + "." + field(11, 0xF) + " (" +
         kStages[(version >> 9) & 0x3] + ", build " + field(0, 0x1FF) + ")";
}

std::string VersionLine(A_u_long moduleVersion) {
  return "solvane " SOLVANE_VERSION ", module " + ModuleVersionText(moduleVersion);
}

std::string VersionText(A_u_long moduleVersion, const std::string& modulePath,
                        const std::string& moduleProblem) {
  // A non-empty problem replaces both version and path, so neither is shown for a module that
  // failed.
  const std::string module = moduleProblem.empty()
                                 ? "module " + ModuleVersionText(moduleVersion) + ": " + modulePath
                                 : "module: " + moduleProblem;
  return "solvane " SOLVANE_VERSION "\n" + module + "\n" + ImageLibrariesLine() + "\n";
}

}  // namespace cli
