// A failed allocation unwinding through steps collects their lines, innermost first, in one
// OutOfMemory; a step without a line leaves the failure as it is.
#include "support/out_of_memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace bq::support {
namespace {

// Throws std::bad_alloc from inside `depth` steps, the step at level k adding "step k" (or no
// line for the levels in `silent`).
void fail_inside(int depth, const std::vector<int>& silent = {}) {
  if (depth == 0) throw std::bad_alloc();
  try {
    fail_inside(depth - 1, silent);
  } catch (const std::bad_alloc&) {
    const bool quiet = std::find(silent.begin(), silent.end(), depth) != silent.end();
    rethrow_out_of_memory_with_step(quiet ? std::string() : "step " + std::to_string(depth));
  }
}

std::vector<std::string> steps_of_failure(int depth, const std::vector<int>& silent = {}) {
  try {
    fail_inside(depth, silent);
  } catch (const OutOfMemory& failure) {
    return failure.steps;
  }
  ADD_FAILURE() << "no OutOfMemory";
  return {};
}

TEST(OutOfMemory, StepsAreCollectedInnermostFirst) {
  EXPECT_EQ(steps_of_failure(3), (std::vector<std::string>{"step 1", "step 2", "step 3"}));
  EXPECT_EQ(steps_of_failure(3, {1, 3}), (std::vector<std::string>{"step 2"}));
  EXPECT_EQ(steps_of_failure(2, {1, 2}), (std::vector<std::string>{}));
}

TEST(OutOfMemory, IsCaughtAsAFailedAllocation) { EXPECT_THROW(fail_inside(2), std::bad_alloc); }

}  // namespace
}  // namespace bq::support
