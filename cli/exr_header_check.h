// OpenEXR allocates each attribute of a file's header at the size the file
// declares, before reading it, so that a file of a few hundred bytes can make
// it take gigabytes; and the image library ends the process on a channel of
// a sample type it does not know. Both are checked before the library opens
// the file.
#pragma once

#include <optional>
#include <string>

namespace cli {

// Why the EXR file at `path` cannot be read safely (an attribute larger than
// the file, a channel of an unknown sample type), or empty: also for a file
// that is no EXR file, or whose header the library will find malformed by
// itself.
std::optional<std::string> ExrHeaderProblem(const std::string& path);

}  // namespace cli
