// Whether the system lets the command start its render threads, asked before
// the render so that a limit on threads is reported, not met half-way.
#pragma once

namespace cli {

// A usage error naming the system's reason when `count` threads cannot run
// at once.
void CheckThreadsStart(int count);

}  // namespace cli
