// An OpenImageIO library for the decoder's tests, installed in bin/faults/
// in place of the real one: a file whose contents begin
// "solvane-fault KIND STEP" makes the decoder go wrong for real at STEP
// (probe, open or read). KIND is crash (SIGSEGV), abort, exit (the decoder
// vanishes), memory (allocates until its address-space limit refuses),
// cpu (spins past a CPU limit lowered to a second), block (waits without
// using CPU under such a limit), stop (stops itself by SIGSTOP), kill
// (killed by SIGKILL as from outside), or write, peek, socket, exec
// (tries what the decoder may not, writing or reading beside the file, and
// says how it went). Every other file, and every writer, goes to the real library.
#include <string>

#include "decoder_faults.h"
#include "formats/openimageio_file.h"
#include "formats/openimageio_plugin.h"

namespace {

using decoder_faults::Fault;
using decoder_faults::FaultOf;
using decoder_faults::GoWrong;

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
