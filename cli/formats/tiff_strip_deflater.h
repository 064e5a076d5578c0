// TIFF strips of RGBA samples compressed as the deflate codec with a
// predictor stores them, on a few threads: strips are independent, and
// compressing them is most of the time a TIFF write takes.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "image_file.h"

namespace cli {

// One strip's rows of `width` pixels of four native `type` samples, as the
// file stores them: the predictor applied (2, differences of integers, or 3,
// of the floats' bytes from the most significant plane, little-endian
// integers) and deflated by zlib at `level`. Empty when zlib fails.
std::vector<unsigned char> DeflateStrip(const std::vector<unsigned char>& samples, int width,
                                        SampleType type, int level);

// Deflates strips on up to `threads` threads of its own, started as strips
// wait, handing them back in the order they came. Strips are deflated on
// the caller's thread when no thread can be started.
class StripDeflater {
 public:
  StripDeflater(int width, SampleType type, int level, int threads);
  ~StripDeflater();
  StripDeflater(const StripDeflater&) = delete;
  StripDeflater& operator=(const StripDeflater&) = delete;

  void Add(std::vector<unsigned char> samples);
  // The oldest strip added, once deflated (empty when zlib failed): waited
  // for when `wait` or when more strips are queued than the threads keep
  // busy; nullopt when none is queued, or it is not done and need not be
  // waited for.
  std::optional<std::vector<unsigned char>> Next(bool wait);
  std::size_t Queued() const;

 private:
  struct Strip {
    std::vector<unsigned char> samples, deflated;
    bool done = false;
  };

  void Work();

  const int width_;
  const SampleType type_;
  const int level_;
  const std::size_t mostThreads_;
  mutable std::mutex mutex_;
  std::condition_variable waiting_, done_;
  std::deque<Strip> strips_;   // in order, oldest first
  std::deque<Strip*> undone_;  // not yet taken by a thread
  std::size_t idle_ = 0;       // threads waiting for a strip
  bool stop_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace cli
