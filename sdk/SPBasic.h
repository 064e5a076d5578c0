// The host's basic suite, through which every other suite is acquired.
#pragma once

#include <cstdint>

typedef int32_t SPErr;

enum { kSPNoError = 0 };

typedef struct SPBasicSuite {
  SPErr (*AcquireSuite)(const char* name, int32_t version, const void** suite);
  SPErr (*ReleaseSuite)(const char* name, int32_t version);
} SPBasicSuite;
