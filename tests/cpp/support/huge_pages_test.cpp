// Room made in huge pages: a vector grown into a new block keeps its elements in order (moved,
// not copied), and room asked for one element at a time grows it as push_back would.
#include "support/huge_pages.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace bq::support {
namespace {

TEST(ReserveInHugePages, GrowingKeepsTheElementsInOrder) {
  struct Case {
    std::size_t size;      // elements there before
    std::size_t reserved;  // capacity asked for before them
    std::size_t count;     // room then asked for
  };
  // Empty, within the capacity, past it by one, and past 2 MiB (the advised size).
  for (const Case c : {Case{0, 0, 5}, Case{3, 8, 6}, Case{8, 8, 9}, Case{100, 0, 300000}}) {
    SCOPED_TRACE(testing::Message() << c.size << " of " << c.reserved << " -> " << c.count);
    std::vector<std::string> v;
    v.reserve(c.reserved);
    // Long enough that a copy would allocate: a move leaves the source's text in place.
    for (std::size_t k = 0; k < c.size; ++k) v.push_back(std::string(40, 'a') + std::to_string(k));
    std::vector<const char*> texts;
    for (const std::string& s : v) texts.push_back(s.data());
    const std::size_t before = v.capacity();
    reserve_in_huge_pages(v, c.count);
    EXPECT_GE(v.capacity(), c.count);
    if (c.count <= before) {
      EXPECT_EQ(v.capacity(), before);
    }
    ASSERT_EQ(v.size(), c.size);
    for (std::size_t k = 0; k < c.size; ++k) {
      EXPECT_EQ(v[k], std::string(40, 'a') + std::to_string(k));
      EXPECT_EQ(v[k].data(), texts[k]) << "element " << k << " was copied";
    }
  }
}

TEST(ReserveInHugePages, ElementsThatOnlyMoveAreMoved) {
  std::vector<std::unique_ptr<int>> v;
  for (int k = 0; k < 3; ++k) v.push_back(std::make_unique<int>(k));
  reserve_in_huge_pages(v, 1000);
  ASSERT_EQ(v.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_EQ(*v[k], k);
}

TEST(GrowInHugePages, RoomForTheNextElementGrowsGeometrically) {
  std::vector<std::pair<std::uint64_t, double>> v;
  int reallocations = 0;
  for (std::uint64_t k = 0; k < 100000; ++k) {
    const std::size_t before = v.capacity();
    grow_in_huge_pages(v);
    if (v.capacity() != before) ++reallocations;
    ASSERT_GT(v.capacity(), v.size());
    v.emplace_back(k, static_cast<double>(k));
  }
  EXPECT_LT(reallocations, 20);
  for (std::uint64_t k = 0; k < v.size(); k += 9973) EXPECT_EQ(v[k].first, k);
}

}  // namespace
}  // namespace bq::support
