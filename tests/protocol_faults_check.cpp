// Linked into every test program that runs our host: after all its tests, the
// program fails if any host saw the effect call a slot it has no business
// calling or write a record it may only read, unless that host's test
// expected it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"

namespace {

class NoProtocolFaults : public testing::Environment {
 public:
  void TearDown() override {
    const std::vector<std::string> faults = sim::ProtocolFaultsInProcess();
    std::string listed;
    for (const std::string& fault : faults) listed += "\n  " + fault;
    EXPECT_TRUE(faults.empty()) << "protocol faults:" << listed;
  }
};

const testing::Environment* const kRegistered =
    testing::AddGlobalTestEnvironment(new NoProtocolFaults);

}  // namespace
