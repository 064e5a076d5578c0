// A thread of its own for one video's reader: FFmpeg's demuxers and
// decoders run on it and on the threads it starts, which can open no file
// but the video's (sandbox.h's OpenOnly), whatever the file names. The
// decoder's other requests, images read by name among them, stay on its
// main thread.
#pragma once

#include <condition_variable>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace cli::decoder {

class ConfinedThread {
 public:
  // Started, and confined to reading `path`, before it runs anything.
  explicit ConfinedThread(const std::string& path);
  ConfinedThread(const ConfinedThread&) = delete;
  ConfinedThread& operator=(const ConfinedThread&) = delete;
  ~ConfinedThread();

  // Runs `task` there and returns once it has run, with what it threw.
  void Run(std::function<void()> task);

 private:
  void Serve(const std::string& path);

  std::mutex mutex_;
  std::condition_variable wake_;
  std::optional<std::packaged_task<void()>> task_;
  bool ending_ = false;
  std::thread thread_;
};

}  // namespace cli::decoder
