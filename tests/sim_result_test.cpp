/*
 * Exercises a Result made from a value, made from a Failure that carries a message, and holding an
 * owning pointer. The conversion to bool tells success from failure, the star reads the value, and
 * Error() gives the message, which is empty after a success.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "result.h"

namespace {

TEST(Result, HoldsWhatWasMadeOrWhyNot) {
  const sim::Result<int> made = 7;
  ASSERT_TRUE(made);
  EXPECT_EQ(*made, 7);
  EXPECT_EQ(made.Error(), "");

  const sim::Result<int> failed = sim::Failure{"no such file"};
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.Error(), "no such file");
}

// A Result<bool> that holds false succeeded: copied or moved, it stays so,
// and is never made from the other's explicit bool.
TEST(Result, CopiesOfABooleanAnswerKeepItsMeaning) {
  sim::Result<bool> no = false;
  const sim::Result<bool> copied = no;
  const sim::Result<bool> moved = std::move(no);
  for (const sim::Result<bool>* answer : {&copied, &moved}) {
    ASSERT_TRUE(*answer);
    // The first star follows the loop's pointer and the second reads the held bool, while the line
    // above tests success without looking at that bool.
    EXPECT_FALSE(**answer);
  }
  sim::Result<bool> failed = sim::Failure{"the decoder ended"};
  const sim::Result<bool> copy = failed;
  EXPECT_FALSE(copy);
  EXPECT_EQ(copy.Error(), "the decoder ended");
}

TEST(Result, ArrowReachesTheObjectAPointerOwns) {
  struct Reader {
    std::string Name() const { return "png"; }
  };
  const sim::Result<std::unique_ptr<Reader>> reader = std::make_unique<Reader>();
  ASSERT_TRUE(reader);
  // The arrow passes through the unique_ptr as well, so the caller need not write
  // (*reader)->Name().
  EXPECT_EQ(reader->Name(), "png");
}

}  // namespace
