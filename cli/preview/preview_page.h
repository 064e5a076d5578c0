// The preview's page (cli/preview/page.html), built into the command.
#pragma once

#include <string>

namespace cli {

std::string PreviewPage();

}  // namespace cli
