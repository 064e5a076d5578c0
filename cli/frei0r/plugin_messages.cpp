#include "plugin_messages.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_set>

namespace cli::frei0r {
namespace {

// The texts said once, kept to a bound (a host that animates a refused
// value through ever new ones must not grow it without end): once full it
// starts afresh, and a text may be said once more.
constexpr std::size_t kTextsKept = 1024;

struct Said {
  std::mutex mutex;
  std::unordered_set<std::string> texts;
};

Said& TheSaid() {
  static Said said;
  return said;
}

}  // namespace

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

void SayOnceToHost(std::string_view text) {
  Said& said = TheSaid();
  {
    const std::lock_guard lock(said.mutex);
    if (said.texts.size() >= kTextsKept) said.texts.clear();
    if (!said.texts.emplace(text).second) return;
  }
  SayToHost(text);
}

void ForgetWhatWasSaid() {
  Said& said = TheSaid();
  const std::lock_guard lock(said.mutex);
  said.texts.clear();
}

}  // namespace cli::frei0r
