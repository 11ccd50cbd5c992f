// Room made ahead of filling a container: a count no container holds fails as memory does, and
// room asked for again and again as a container fills grows it as push_back would.
#include "support/reserve_count.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <vector>

namespace bq::support {
namespace {

TEST(ReserveCount, ACountBeyondAnyContainerIsAnAllocationFailure) {
  std::vector<double> v;
  EXPECT_THROW(reserve_count(v, std::numeric_limits<std::uint64_t>::max()), std::bad_alloc);
  reserve_count(v, 10);
  EXPECT_GE(v.capacity(), 10u);
}

TEST(ReserveMore, RoomAskedForAsTheContainerFillsGrowsItGeometrically) {
  std::vector<int> v;
  int reallocations = 0;
  for (int i = 0; i < 100000; ++i) {
    const std::size_t before = v.capacity();
    reserve_more(v, 3);  // the room of each next element, asked before it comes
    if (v.capacity() != before) ++reallocations;
    EXPECT_GE(v.capacity(), v.size() + 3);
    v.push_back(i);
  }
  EXPECT_LT(reallocations, 40);  // a reserve to the exact size would reallocate every time
  const std::size_t capacity = v.capacity();
  reserve_more(v, 0);
  EXPECT_EQ(v.capacity(), capacity);
}

}  // namespace
}  // namespace bq::support
