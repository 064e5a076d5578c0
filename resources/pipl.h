// The effect's descriptor: the plug-in property list the host reads from the
// module's PiPL resource (id 16000) before it calls the entry point.
#pragma once

#include <cstdint>
#include <vector>

// The resource's bytes in the 64-bit Windows form (leading word 1, every number
// little-endian); every value comes from the effect's identity.
std::vector<uint8_t> PiplBytes();
