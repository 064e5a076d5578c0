#include "formats/exr_threads.h"

#include <OpenEXR/ImfThreading.h>

#include <algorithm>
#include <mutex>
#include <thread>

namespace cli {
namespace {

std::mutex poolMutex;
bool poolSet = false;

}  // namespace

void SetExrThreads(int threads) {
  const std::lock_guard<std::mutex> lock(poolMutex);
  Imf::setGlobalThreadCount(std::max(0, threads));
  poolSet = true;
}

int ExrThreads() {
  const std::lock_guard<std::mutex> lock(poolMutex);
  // A thread a core, as OpenImageIO sizes the pool: a band's blocks compress
  // at once.
  if (!poolSet) {
    Imf::setGlobalThreadCount(static_cast<int>(std::thread::hardware_concurrency()));
    poolSet = true;
  }
  return Imf::globalThreadCount();
}

}  // namespace cli
