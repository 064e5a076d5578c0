// Pixel format codes; read as four bytes in memory order they spell
// "argb", "ae16", "ae32" and "badf".
#pragma once

#include "AE_Effect.h"

enum {
  PF_PixelFormat_ARGB32 = 0x62677261,
  PF_PixelFormat_ARGB64 = 0x36316561,
  PF_PixelFormat_ARGB128 = 0x32336561,
  PF_PixelFormat_INVALID = 0x66646162
};
