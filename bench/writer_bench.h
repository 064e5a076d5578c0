// What the writer benchmarks share: a rendered RGBA file read once, then
// written to memory through an image writer over and over, in the bands of
// 64 rows the command hands over.
// Counters: mib_per_s of the samples handed over; kib, the file's size.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_sinks.h"
#include "image_file.h"

namespace bench {

// A file's samples as the writers take them, rows one after another.
struct WriterFrame {
  cli::OutputHeader header;
  std::vector<unsigned char> samples;

  std::size_t RowBytes() const {
    return samples.size() / static_cast<std::size_t>(std::max(1, header.height));
  }
};

// The whole RGBA file `in` opened, as `asked` samples or as the file's own.
inline WriterFrame ReadRgba(const cli::ReaderResult& in, std::optional<cli::SampleType> asked,
                            const std::string& path) {
  if (!in || !*in) throw std::runtime_error("cannot read '" + path + "' " + in.Error());
  const cli::ImageHeader& h = in->Header();
  const cli::SampleType type = asked.value_or(h.sampleType);
  WriterFrame frame;
  frame.header.width = h.width;
  frame.header.height = h.height;
  frame.header.sampleType = type;
  frame.samples.resize(static_cast<std::size_t>(h.width) * h.height * 4 * cli::SampleBytes(type));
  if (h.channels != 4 || !in->ReadRows(0, h.height, 4, type, frame.samples.data())) {
    throw std::runtime_error("'" + path + "' is no RGBA image");
  }
  return frame;
}

// `makeWriter()` gives a fresh writer for each file; `header` is the frame's
// as the writer is to take it.
template <typename MakeWriter>
void TimeWrites(benchmark::State& state, MakeWriter makeWriter, const WriterFrame& frame,
                const cli::OutputHeader& header) {
  const std::size_t rowBytes = frame.RowBytes();
  const unsigned char* samples = frame.samples.data();
  std::size_t size = 0;
  for (auto _ : state) {
    cli::MemorySink sink;
    const std::unique_ptr<cli::ImageFileWriter> out = makeWriter();
    bool written = out->Open("frame", &sink, header);
    for (int begin = 0; written && begin < header.height; begin += 64) {
      const int end = std::min(header.height, begin + 64);
      written = out->WriteRows(begin, end, samples + rowBytes * static_cast<std::size_t>(begin));
    }
    if (!written || !out->Close()) state.SkipWithError(out->Error().c_str());
    size = sink.Bytes().size();
  }
  state.counters["mib_per_s"] =
      benchmark::Counter(static_cast<double>(rowBytes) * header.height / (1 << 20),
                         benchmark::Counter::kIsIterationInvariantRate);
  state.counters["kib"] = static_cast<double>(size) / 1024;
}

}  // namespace bench
