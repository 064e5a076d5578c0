// The Burst popup's value. Hosts can hand over any number, so values outside
// 1..3 are representable and mean "no ray mode".
#pragma once

#include <cstdint>

enum class BurstMode : int32_t { Straight = 1, Fade = 2, Center = 3 };
