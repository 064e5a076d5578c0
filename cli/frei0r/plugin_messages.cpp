#include "plugin_messages.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace cli::frei0r {

void SayToHost(std::string_view text) {
  // One write, so that lines of instances on other threads do not interleave.
  const std::string line = "solvane (frei0r): " + std::string(text) + "\n";
  std::string_view rest = line;
  while (!rest.empty()) {
    const ssize_t n = write(STDERR_FILENO, rest.data(), rest.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    rest.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace cli::frei0r
