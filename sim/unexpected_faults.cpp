// The default, kept alone in this file so that a program's own definition
// takes its place at link time.
#include "unexpected_faults.h"

namespace sim {

void UnexpectedProtocolFaults(const std::vector<std::string>&) {}

}  // namespace sim
