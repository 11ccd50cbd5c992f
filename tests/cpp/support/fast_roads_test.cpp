// The switch that makes every fast road give up: while it is on no road is taken or counted and
// long work stays in one part; off, each road taken is counted, up to the most counted, and the
// state the test-only module finds by name is this one.
#include "support/fast_roads.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "support/parallel_parts.h"

namespace bq::support {
namespace {

// Off at the end of every test, whatever it checked.
class FastRoads : public ::testing::Test {
 protected:
  void SetUp() override { reset(); }
  void TearDown() override { reset(); }
  static void reset() {
    fast_road_state.general_only.store(false);
    for (auto& count : fast_road_state.taken) count.store(0);
  }
  static std::uint64_t taken(FastRoad road) {
    return fast_road_state.taken[static_cast<std::size_t>(road)].load();
  }
};

TEST_F(FastRoads, TheGeneralRoadOnlyTakesNoFastRoadAndNoParts) {
  const bool helpers = parallel_parts(0, 0) > 1;
  fast_road_state.general_only.store(true);
  EXPECT_TRUE(general_road_only());
  EXPECT_FALSE(fast_road(FastRoad::kDirectTerms));
  EXPECT_EQ(parallel_parts(std::size_t{1} << 24, 1), 1u);
  EXPECT_EQ(parallel_parts(0, 0), 1u);
  EXPECT_EQ(taken(FastRoad::kDirectTerms), 0u);
  EXPECT_EQ(taken(FastRoad::kInParts), 0u);
  fast_road_state.general_only.store(false);
  EXPECT_TRUE(fast_road(FastRoad::kDirectTerms));
  EXPECT_EQ(taken(FastRoad::kDirectTerms), 1u);
  if (helpers) {
    EXPECT_GT(parallel_parts(std::size_t{1} << 24, 1), 1u);
    EXPECT_EQ(taken(FastRoad::kInParts), 1u);
  }
  // A short count is no work in parts, nor is asking how many threads there are.
  EXPECT_EQ(parallel_parts(3, 4), 1u);
  parallel_parts(0, 0);
  EXPECT_EQ(taken(FastRoad::kInParts), helpers ? 1u : 0u);
}

TEST_F(FastRoads, CountsStopAtTheMostCounted) {
  for (std::uint64_t k = 0; k < 3 * kMostCountedTakings; ++k) count_fast_road(FastRoad::kNestedSum);
  EXPECT_EQ(taken(FastRoad::kNestedSum), kMostCountedTakings);
  EXPECT_EQ(taken(FastRoad::kSumFilter), 0u);
}

TEST_F(FastRoads, EveryRoadHasANameOfItsOwn) {
  std::set<std::string> names;
  for (std::size_t k = 0; k < kFastRoads; ++k)
    names.insert(fast_road_name(static_cast<FastRoad>(k)));
  EXPECT_EQ(names.size(), kFastRoads);
  EXPECT_EQ(names.count("?"), 0u);
  EXPECT_EQ(bq_fast_road_state(), &fast_road_state);
}

}  // namespace
}  // namespace bq::support
