// The chunked storage of the term DAG: elements never move as it grows (a vector would copy
// them all at each doubling), and a copy grows on as the original does.

#include "eqsat/chunked_vector.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

TEST(ChunkedVector, GrowsWithoutMovingWhatItHolds) {
  // Chunks of 4, across several boundaries, with payloads that own memory.
  for (std::size_t count : {0u, 1u, 3u, 4u, 5u, 17u}) {
    SCOPED_TRACE(count);
    eqsat::ChunkedVector<std::string, 2> v;
    std::vector<const std::string*> where;
    for (std::size_t i = 0; i < count; ++i) {
      v.push_back("item " + std::to_string(i));
      where.push_back(&v[i]);
    }
    ASSERT_EQ(v.size(), count);
    for (std::size_t i = 0; i < count; ++i) {
      EXPECT_EQ(&v[i], where[i]);
      EXPECT_EQ(v.at(i), "item " + std::to_string(i));
    }
    EXPECT_THROW((void)v.at(count), std::out_of_range);

    eqsat::ChunkedVector<std::string, 2> copy = v;
    for (std::size_t i = count; i < count + 6; ++i) copy.push_back("item " + std::to_string(i));
    ASSERT_EQ(copy.size(), count + 6);
    for (std::size_t i = 0; i < count + 6; ++i) EXPECT_EQ(copy[i], "item " + std::to_string(i));
    EXPECT_EQ(v.size(), count);
  }
}

}  // namespace
