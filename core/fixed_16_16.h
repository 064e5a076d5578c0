// 16.16 fixed point (PF_Fixed), the host's format for slider values, points
// and sample positions.
#pragma once

#include "AE_Effect.h"

// The whole number 1 in 16.16.
inline constexpr A_long kFixedOne = 1 << 16;

// Exact for every PF_Fixed: a 32-bit integer over a power of two.
constexpr double FixedToDouble(PF_Fixed value) { return static_cast<double>(value) / kFixedOne; }

// Whole numbers from -32768 to 32767, the range a PF_Fixed holds.
constexpr PF_Fixed FixedFromInt(A_long n) { return n * kFixedOne; }
