// What the command finds in its OpenImageIO library: one entry point that
// answers a table of the library's functions.
#pragma once

#include <memory>
#include <string>

#include "image_file.h"

namespace cli {

// Raised whenever the table or the image file interface changes, so that a
// command never uses a library built from other sources.
constexpr int kOpenImageIOPluginVersion = 4;

struct OpenImageIOFunctions {
  int version;
  ReaderResult (*open)(const std::string& path);
  // Whether the reader of the format the name gives takes the file.
  bool (*readsAsNamed)(const std::string& path);
  WriterResult (*writerFor)(const std::string& name);
  // For the decoder process, which answers one request at a time: no pool
  // of threads, whose stacks and allocation arenas would take address space.
  void (*useOneThread)();
};

}  // namespace cli

extern "C" const cli::OpenImageIOFunctions* SolvaneOpenImageIO();
