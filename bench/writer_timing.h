// One frame written to memory through an image writer, over and over, in
// the bands of 64 rows the command hands over; for the writer benchmarks.
// Counters: mib_per_s of the samples handed over; kib, the file's size.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <memory>

#include "byte_sinks.h"
#include "image_file.h"

namespace bench {

// `makeWriter()` gives a fresh writer for each file; `samples` holds the
// header's rows, `rowBytes` each.
template <typename MakeWriter>
void TimeWrites(benchmark::State& state, MakeWriter makeWriter, const cli::OutputHeader& header,
                const unsigned char* samples, std::size_t rowBytes) {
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
