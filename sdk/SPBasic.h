// The host's basic suite, through which every other suite is acquired. Slots
// the effect never calls are plain pointers, kept for the places of the later
// ones.
#pragma once

#include <cstdint>

typedef int32_t SPErr;

enum { kSPNoError = 0 };

typedef struct SPBasicSuite {
  SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
  SPErr (*ReleaseSuite)(const char* name, int32_t version);
  void* IsEqual;
  void* AllocateBlock;
  void* FreeBlock;
  void* ReallocateBlock;
  void* Undefined;
} SPBasicSuite;
