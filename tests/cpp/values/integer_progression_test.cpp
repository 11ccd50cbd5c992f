/*
 * Checks that a range given by start, stop and step becomes a count plus an indexed lookup that
 * agree with a stepping loop, up to the int64 limits.
 */
#include "values/integer_progression.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

namespace bq::values {
namespace {

constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

std::vector<std::int64_t> progression_items(const IntegerProgression& p) {
  std::vector<std::int64_t> out;
  for (std::uint64_t i = 0; i < p.count; ++i) out.push_back(p.at(i));
  return out;
}

// Stop is exclusive for either sign of step, and a step leading away from it gives no items.
// Stepping by kMax from kMin gives -1, then kMax - 1; one more step would overflow, so the list
// ends there.
TEST(IntegerProgression, ListsTheRangeLikeTheLoopWouldAndStopsBeforeOverflow) {
  struct Case {
    std::int64_t start, stop, step;
    std::vector<std::int64_t> items;
  };
  const Case cases[] = {
      {0, 5, 2, {0, 2, 4}},
      {5, 0, -2, {5, 3, 1}},
      {3, 3, 1, {}},
      {5, 0, 1, {}},
      {0, 5, -1, {}},
      {-3, 3, 3, {-3, 0}},
      {kMax - 2, kMax, 5, {kMax - 2}},
      {kMin + 1, kMin, -7, {kMin + 1}},
      {kMin, kMax, kMax, {kMin, -1, kMax - 1}},
      {kMax, kMin, kMin, {kMax, -1}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(progression_items(integer_progression(c.start, c.stop, c.step)), c.items)
        << c.start << " " << c.stop << " " << c.step;
}

TEST(IntegerProgression, FullSpanCountsWithoutListing) {
  // The distance is 2^64 - 1, which just fits the unsigned count, so only the count and last item
  // are checked.
  const IntegerProgression p = integer_progression(kMin, kMax, 1);
  EXPECT_EQ(p.count, std::numeric_limits<std::uint64_t>::max());
  EXPECT_EQ(p.at(p.count - 1), kMax - 1);
}

}  // namespace
}  // namespace bq::values
