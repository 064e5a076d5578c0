// Build-time tool: writes the descriptor's bytes to the file a resource script
// embeds verbatim.
#include <cstdio>
#include <fstream>

#include "pipl.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: pipl_writer OUTPUT\n");
    return 2;
  }
  const std::vector<uint8_t> bytes = PiplBytes();
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  file.close();
  if (!file) {
    std::fprintf(stderr, "pipl_writer: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
