// What the decoder's fault libraries make go wrong (decoder_faults_library.cpp
// for images, video_faults_library.cpp for videos): a file whose contents
// begin "solvane-fault KIND STEP" makes the decoder go wrong for real at
// STEP, as KIND says.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <new>
#include <string>
#include <vector>

namespace decoder_faults {

struct Fault {
  std::string kind, step, directory;
};

inline Fault FaultOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string word;
  Fault fault;
  if (in >> word && word == "solvane-fault") in >> fault.kind >> fault.step;
  fault.directory = path.substr(0, path.rfind('/') + 1);
  return fault;
}

// The decoder's CPU limit lowered to the next second or so, so that what the
// command derives from it comes soon.
inline void LowerCpuLimit() {
  rlimit limit{};
  getrlimit(RLIMIT_CPU, &limit);
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  limit.rlim_cur = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
  setrlimit(RLIMIT_CPU, &limit);
}

// Returns only when the decoder survives what it tried; then says why.
inline std::string GoWrong(const std::string& kind, const std::string& directory) {
  if (kind == "crash") std::raise(SIGSEGV);
  if (kind == "abort") std::abort();
  if (kind == "exit") _exit(0);
  if (kind == "kill") std::raise(SIGKILL);
  if (kind == "memory") {
    static std::vector<void*> held;
    for (int i = 0; i < 64; ++i) {  // 4 GB, far past the limit
      void* block = std::malloc(64 << 20);
      if (!block) throw std::bad_alloc();
      static_cast<volatile char*>(block)[0] = 1;
      held.push_back(block);
    }
    return "the memory limit did not hold";
  }
  if (kind == "cpu") {
    LowerCpuLimit();
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    }
    return "the CPU limit did not hold";
  }
  // Waiting without using CPU, as on a FIFO no one writes, so that only the
  // command's own time limit ends it; or stopped by a signal.
  if (kind == "block" || kind == "stop") {
    if (kind == "block") LowerCpuLimit();
    if (kind == "stop") std::raise(SIGSTOP);
    for (;;) pause();
  }
  int result = -1;
  if (kind == "write") result = open((directory + "written").c_str(), O_WRONLY | O_CREAT, 0644);
  if (kind == "peek") result = open((directory + "peeked").c_str(), O_RDONLY);
  if (kind == "socket") result = socket(AF_INET, SOCK_STREAM, 0);
  if (kind == "exec") {
    char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
    result = execv("/bin/true", argv);
  }
  return kind + (result < 0 ? std::string(" refused: ") + std::strerror(errno) : " allowed");
}

}  // namespace decoder_faults
