// The decoder's side of the conversation: each request the command sends is
// answered through the OpenImageIO library, under the limits its images set.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "decoder/limits.h"
#include "decoder_channel.h"
#include "formats/openimageio_plugin.h"

namespace cli::decoder {

class Service {
 public:
  Service(Channel& channel, const OpenImageIOFunctions& library, Limits& limits)
      : channel_(channel), library_(library), limits_(limits) {}

  // One request answered; false once the command has gone or sent what
  // cannot be answered.
  bool ServeOne();

 private:
  struct OpenFile {
    std::unique_ptr<ImageFileReader> reader;
    std::uint64_t bytes;  // its share of the address space
  };

  bool Answer(Request request);
  bool ReadsAsNamed();
  bool Open();
  bool ReadRows();
  bool Finish();
  bool Close();
  OpenFile* Find(std::uint32_t id);
  std::uint64_t OpenBytes() const;
  bool Fail(const std::string& why);

  Channel& channel_;
  const OpenImageIOFunctions& library_;
  Limits& limits_;
  std::map<std::uint32_t, OpenFile> files_;
  std::uint32_t nextId_ = 1;
  std::vector<unsigned char> band_;
};

}  // namespace cli::decoder
