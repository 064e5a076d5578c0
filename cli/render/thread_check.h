// Whether the system lets the command start its render threads, asked before
// the render so that a limit on threads is reported, not met half-way.
#pragma once

#include "host.h"

namespace cli {

// Starts `host`'s render threads, which the render then uses: `threads` as
// --threads gives it, 0 for one per core. A usage error naming the system's
// reason when they cannot all run at once, or the out-of-memory error when it
// is memory that lacks for them.
void CheckThreadsStart(sim::Host& host, int threads);

}  // namespace cli
