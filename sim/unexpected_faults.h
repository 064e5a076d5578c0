// Where a host's protocol faults go when nobody expected them: a host calls
// this as it ends, with the faults it caught (it makes no call without any).
// The library's own definition, alone in unexpected_faults.cpp, drops them,
// since each already failed its command; a program may define the function
// itself to hear of them, as the test programs do to fail the test.
#pragma once

#include <string>
#include <vector>

namespace sim {

void UnexpectedProtocolFaults(const std::vector<std::string>& faults);

}  // namespace sim
