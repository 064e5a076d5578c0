// Whether the system lets the command start its render threads, asked before
// the render so that a limit on threads is reported, not met half-way.
#pragma once

namespace cli {

// A usage error naming the system's reason when the render's threads cannot
// run at once, or the out-of-memory error when it is memory that lacks for
// them: `threads` as --threads gives it, 0 for one per core, as our host
// starts them.
void CheckThreadsStart(int threads);

}  // namespace cli
