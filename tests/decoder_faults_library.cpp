// An OpenImageIO library for the decoder's tests, installed in bin/faults/
// in place of the real one: a file whose contents begin
// "solvane-fault KIND STEP" makes the decoder go wrong for real at STEP
// (probe, open or read). KIND is crash (SIGSEGV), abort, exit (the decoder
// vanishes), memory (allocates until its address-space limit refuses),
// cpu (spins past a CPU limit lowered to a second), or write, socket, exec
// (tries what the decoder may not, writing beside the file, and says how
// it went). Every other file,
// and every writer, goes to the real library.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "formats/openimageio_file.h"
#include "formats/openimageio_plugin.h"

namespace {

struct Fault {
  std::string kind, step, directory;
};

Fault FaultOf(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string word;
  Fault fault;
  if (in >> word && word == "solvane-fault") in >> fault.kind >> fault.step;
  fault.directory = path.substr(0, path.rfind('/') + 1);
  return fault;
}

// Returns only when the decoder survives what it tried; then says why.
std::string GoWrong(const std::string& kind, const std::string& directory) {
  if (kind == "crash") std::raise(SIGSEGV);
  if (kind == "abort") std::abort();
  if (kind == "exit") _exit(0);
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
    rlimit limit{};
    getrlimit(RLIMIT_CPU, &limit);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    limit.rlim_cur = static_cast<rlim_t>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + 1);
    setrlimit(RLIMIT_CPU, &limit);
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < std::chrono::seconds(30)) {
    }
    return "the CPU limit did not hold";
  }
  int result = -1;
  if (kind == "write") result = open((directory + "written").c_str(), O_WRONLY | O_CREAT, 0644);
  if (kind == "socket") result = socket(AF_INET, SOCK_STREAM, 0);
  if (kind == "exec") {
    char* const argv[] = {const_cast<char*>("/bin/true"), nullptr};
    result = execv("/bin/true", argv);
  }
  return kind + (result < 0 ? std::string(" refused: ") + std::strerror(errno) : " allowed");
}

// A 2x2 grey image whose pixels go wrong.
class FaultyReader final : public cli::ImageFileReader {
 public:
  explicit FaultyReader(Fault fault) : fault_(std::move(fault)) {
    header_.width = header_.height = 2;
    header_.channels = 1;
  }
  const cli::ImageHeader& Header() const override { return header_; }
  bool ReadRows(int, int, int, cli::SampleType, void*) override {
    error_ = GoWrong(fault_.kind, fault_.directory);
    return false;
  }
  bool Finish() override { return true; }
  std::string Error() const override { return error_; }

 private:
  Fault fault_;
  std::string error_;
  cli::ImageHeader header_;
};

cli::ReaderResult Open(const std::string& path) {
  const Fault fault = FaultOf(path);
  if (fault.step == "open") return sim::Failure{GoWrong(fault.kind, fault.directory)};
  if (fault.step == "read") return std::make_unique<FaultyReader>(fault);
  return cli::OpenWithOpenImageIO(path);
}

bool ReadsAsNamed(const std::string& path) {
  const Fault fault = FaultOf(path);
  if (fault.step == "probe") GoWrong(fault.kind, fault.directory);
  return cli::OpenImageIOReadsAsNamed(path);
}

}  // namespace

extern "C" const cli::OpenImageIOFunctions* SolvaneOpenImageIO() {
  static constexpr cli::OpenImageIOFunctions kFunctions{cli::kOpenImageIOPluginVersion, &Open,
                                                        &ReadsAsNamed, &cli::OpenImageIOWriterFor,
                                                        &cli::OpenImageIOUseOneThread};
  return &kFunctions;
}
