/*
 * Tries out the render's thread count on the host beforehand and turns a system refusal into a
 * usage error.
 */
#include "thread_check.h"

#include <algorithm>
#include <exception>
#include <string>
#include <system_error>
#include <thread>

#include "command_error.h"

namespace cli {

void CheckThreadsStart(sim::Host& host, int setting) {
  // hardware_concurrency may return 0 when the count is unknown, hence the minimum of 1.
  const int count =
      setting > 0 ? setting : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (count <= 1) return;
  host.SetThreads(setting);
  std::string refusal;
  try {
    // All alive at once, as the render's own threads.
    if (const std::exception_ptr refused = host.StartThreads()) std::rethrow_exception(refused);
  } catch (const std::system_error& error) {
    // Only system errors become a refusal; other exceptions, such as std::bad_alloc, pass through
    // to the caller.
    refusal = error.code().message();
  }
  if (!refusal.empty()) {
    throw UsageError("--threads: the system does not let the command start " +
                     std::to_string(count) + " threads (" + refusal + "); give fewer");
  }
}

}  // namespace cli
