// What the command makes of a file's name, and where its own files lie.
#pragma once

#include <string>

namespace cli {

// The name's extension with its dot, in lower case (".png"); empty for none.
std::string LowerCaseExtension(const std::string& name);

// The path of a file installed beside the running command: the module, the
// OpenImageIO library.
std::string BesideTheCommand(const std::string& fileName);

}  // namespace cli
