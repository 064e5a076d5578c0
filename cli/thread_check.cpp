#include "thread_check.h"

#include <algorithm>
#include <future>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "command_error.h"

namespace cli {

void CheckThreadsStart(int setting) {
  const int count =
      setting > 0 ? setting : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (count <= 1) return;
  std::promise<void> release;
  const std::shared_future<void> released = release.get_future().share();
  std::vector<std::thread> threads;
  threads.reserve(static_cast<std::size_t>(count));
  std::string refusal;
  try {
    // All alive at once, as the render's threads will be.
    for (int i = 0; i < count; ++i) threads.emplace_back([released] { released.wait(); });
  } catch (const std::system_error& error) {
    refusal = error.code().message();
  }
  release.set_value();
  for (std::thread& thread : threads) thread.join();
  if (!refusal.empty()) {
    throw UsageError("--threads: the system does not let the command start " +
                     std::to_string(count) + " threads (" + refusal + "); give fewer");
  }
}

}  // namespace cli
