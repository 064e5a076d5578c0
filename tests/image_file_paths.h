// One table over both paths of a format: a file read through the format's
// own library and through OpenImageIO must give the same header and the same
// samples, and files written through either must read back alike.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "byte_sinks.h"
#include "formats/openimageio_file.h"
#include "image_file.h"

namespace image_file_paths {

using cli::ImageFileReader;
using cli::ImageFileWriter;
using cli::ImageHeader;
using cli::SampleType;

// A directory of its own, removed with it.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "solvane-image-files.XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary directory");
    path_ = pattern;
  }
  ~TemporaryDirectory() { std::filesystem::remove_all(path_); }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  std::string File(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline void WriteFile(const std::string& path, const std::vector<unsigned char>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

using Opener = std::function<cli::ReaderResult(const std::string&)>;

// The reader a result holds; nullptr, with a failure of the test saying why,
// when the file did not open or its reader declined it.
inline std::unique_ptr<ImageFileReader> Opened(cli::ReaderResult result) {
  if (!result) {
    ADD_FAILURE() << result.Error();
    return nullptr;
  }
  if (!*result) ADD_FAILURE() << "the reader leaves the file to another";
  return std::move(*result);
}

// Every sample of the file's data window, all channels, as `type`, read in
// bands of `bandRows` rows (whole tile rows for a tiled file).
inline std::vector<unsigned char> ReadAll(ImageFileReader& reader, SampleType type,
                                          int bandRows = 16) {
  const ImageHeader& h = reader.Header();
  bandRows = cli::BandRows(h, bandRows);
  const std::size_t row = static_cast<std::size_t>(h.width) * h.channels * cli::SampleBytes(type);
  std::vector<unsigned char> samples(row * static_cast<std::size_t>(h.height));
  for (int begin = 0; begin < h.height; begin += bandRows) {
    const int end = std::min(h.height, begin + bandRows);
    EXPECT_TRUE(reader.ReadRows(begin, end, h.channels, type, samples.data() + row * begin))
        << reader.Error();
  }
  EXPECT_TRUE(reader.Finish()) << reader.Error();
  return samples;
}

inline void ExpectSameHeader(const ImageHeader& own, const ImageHeader& library) {
  EXPECT_EQ(own.x, library.x);
  EXPECT_EQ(own.y, library.y);
  EXPECT_EQ(own.width, library.width);
  EXPECT_EQ(own.height, library.height);
  // A format without a display window may say so either way.
  const bool ownFull = own.fullWidth > 0 && own.fullHeight > 0;
  const bool libraryFull = library.fullWidth > 0 && library.fullHeight > 0;
  const auto Full = [](const ImageHeader& h, bool full) {
    return full ? std::vector<int>{h.fullX, h.fullY, h.fullWidth, h.fullHeight}
                : std::vector<int>{h.x, h.y, h.width, h.height};
  };
  EXPECT_EQ(Full(own, ownFull), Full(library, libraryFull)) << "display window";
  EXPECT_EQ(own.channels, library.channels);
  EXPECT_EQ(own.alphaChannel, library.alphaChannel);
  EXPECT_EQ(own.sampleType, library.sampleType);
  EXPECT_EQ(own.orientation, library.orientation);
  EXPECT_EQ(own.pixelAspect, library.pixelAspect);
  EXPECT_EQ(own.premultiplied, library.premultiplied);
  EXPECT_EQ(own.holdsMore, library.holdsMore);
  EXPECT_EQ(own.name, library.name);
}

// The file through both paths: same header, and the same samples at the two
// types the command asks for: the file's own, and float.
inline void ExpectSameReading(const std::string& path, const Opener& own) {
  const cli::ReaderResult probe = cli::OpenWithOpenImageIO(path);
  ASSERT_TRUE(probe) << path << ": " << probe.Error();
  for (const SampleType type : {probe->Header().sampleType, SampleType::kFloat}) {
    const cli::ReaderResult a = own(path);
    const cli::ReaderResult b = cli::OpenWithOpenImageIO(path);
    ASSERT_TRUE(a && *a) << path << ": " << a.Error();
    ASSERT_TRUE(b) << path << ": " << b.Error();
    ExpectSameHeader(a->Header(), b->Header());
    EXPECT_EQ(ReadAll(**a, type), ReadAll(**b, type)) << path << " as type " << int(type);
  }
}

// Samples written through `writer` into memory.
inline std::vector<unsigned char> Encode(ImageFileWriter& writer, const cli::OutputHeader& header,
                                         const std::vector<unsigned char>& samples,
                                         int bandRows = 16) {
  cli::MemorySink sink;
  EXPECT_TRUE(writer.Open("memory", &sink, header)) << writer.Error();
  const cli::OutputLayout layout = writer.Layout(SampleType::k8);
  const std::size_t row = samples.size() / static_cast<std::size_t>(header.height);
  if (layout.wholeImage) bandRows = header.height;
  for (int begin = 0; begin < header.height; begin += bandRows) {
    const int end = std::min(header.height, begin + bandRows);
    std::vector<unsigned char> band(samples.begin() + row * begin, samples.begin() + row * end);
    EXPECT_TRUE(writer.WriteRows(begin, end, band.data())) << writer.Error();
  }
  EXPECT_TRUE(writer.Close()) << writer.Error();
  return std::move(sink.Bytes());
}

}  // namespace image_file_paths
