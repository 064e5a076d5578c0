// What the command makes of a file's name.
#pragma once

#include <string>

namespace cli {

// The name's extension with its dot, in lower case (".png"); empty for none.
std::string LowerCaseExtension(const std::string& name);

}  // namespace cli
