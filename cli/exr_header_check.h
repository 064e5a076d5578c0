// OpenEXR allocates each attribute of a file's header at the size the file
// declares, before reading it: a file of a few hundred bytes can make it
// take gigabytes. The declared sizes are checked against the file's length
// before the library opens the file.
#pragma once

#include <optional>
#include <string>

namespace cli {

// Why the EXR file at `path` cannot be what it claims (an attribute larger
// than the file), or empty: also for a file that is no EXR file, or whose
// header the library will find malformed by itself.
std::optional<std::string> OversizedExrAttribute(const std::string& path);

}  // namespace cli
