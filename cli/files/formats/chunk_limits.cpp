/*
 * Words a refusal from the sizes it is given; it compares nothing itself, and the text starts
 * mid-sentence with "its".
 */
#include "formats/chunk_limits.h"

namespace cli {

std::string ChunksTooLarge(const std::string& chunks, std::uint64_t bytes, std::uint64_t width,
                           std::uint64_t height) {
  return "its " + chunks + " would take " + std::to_string(bytes) +
         " bytes to decode, more than its image of " + std::to_string(width) + "x" +
         std::to_string(height) + " pixels holds";
}

}  // namespace cli
