#include "thread_check.h"

#include <pthread.h>
#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <thread>

#include "command_error.h"

namespace cli {
namespace {

// The system says EAGAIN both when a limit on threads is reached and when a
// new thread's stack does not fit in memory, so the stack is asked for as
// the thread library asks for it, while the threads started hold theirs.
bool NoRoomForAStack() {
  std::size_t size = 0;
  pthread_attr_t defaults;
  if (pthread_getattr_default_np(&defaults) != 0) return false;
  pthread_attr_getstacksize(&defaults, &size);
  pthread_attr_destroy(&defaults);
  void* stack =
      mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (stack == MAP_FAILED) return errno == ENOMEM;
  munmap(stack, size);
  return false;
}

bool ForLackOfMemory(const std::error_code& code) {
  return code == std::errc::not_enough_memory ||
         (code == std::errc::resource_unavailable_try_again && NoRoomForAStack());
}

}  // namespace

void CheckThreadsStart(sim::Host& host, int setting) {
  const int count =
      setting > 0 ? setting : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  if (count <= 1) return;
  host.SetThreads(setting);
  bool outOfMemory = false;
  std::string refusal;
  try {
    // All alive at once, as the render's own threads.
    if (const std::exception_ptr refused = host.StartThreads()) std::rethrow_exception(refused);
  } catch (const std::system_error& error) {
    outOfMemory = ForLackOfMemory(error.code());
    refusal = error.code().message();
  } catch (const std::bad_alloc&) {
    outOfMemory = true;
  }
  if (outOfMemory) {
    throw OutOfMemoryError("the stacks of " + std::to_string(count) + " render threads");
  }
  if (!refusal.empty()) {
    throw UsageError("--threads: the system does not let the command start " +
                     std::to_string(count) + " threads (" + refusal + "); give fewer");
  }
}

}  // namespace cli
