// The host's error codes as people read them.
#pragma once

#include <string>

#include "AE_Effect.h"

namespace cli {

// "out of memory (error 4)", "bad callback parameter (error 516)"; an
// unknown code as "error N".
std::string DescribeHostError(PF_Err err);

}  // namespace cli
