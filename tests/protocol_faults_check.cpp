// Linked into every test program that runs our host: a host that ends having
// seen the effect call a slot it has no business calling or write a record it
// may only read fails the running test, unless its test expected it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "unexpected_faults.h"

namespace sim {

void UnexpectedProtocolFaults(const std::vector<std::string>& faults) {
  std::string listed;
  for (const std::string& fault : faults) listed += "\n  " + fault;
  ADD_FAILURE() << "protocol faults:" << listed;
}

}  // namespace sim
