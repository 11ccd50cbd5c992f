// The pooled node allocator under the containers' own uses: many nodes over several blocks,
// nodes given back and taken again, copies with blocks of their own, moved-from containers
// still in use, requests the slots cannot serve (other sizes, several objects at once), and
// slots packed at their objects' own alignment.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "model/pooled_nodes.h"

namespace bq::model {
namespace {

using PooledMap =
    std::map<int, std::string, std::less<int>, PooledNodes<std::pair<const int, std::string>>>;

PooledMap pooled_numbered(int from, int to) {
  PooledMap map;
  for (int k = from; k < to; ++k) map.emplace(k, "value " + std::to_string(k));
  return map;
}

std::vector<int> pooled_keys(const PooledMap& map) {
  std::vector<int> out;
  for (const auto& [key, value] : map) {
    EXPECT_EQ(value, "value " + std::to_string(key));
    out.push_back(key);
  }
  return out;
}

std::vector<int> key_range(int from, int to) {
  std::vector<int> out;
  for (int k = from; k < to; ++k) out.push_back(k);
  return out;
}

TEST(PooledNodes, NodesOverManyBlocksKeepTheirValues) {
  PooledMap map = pooled_numbered(0, 1000);
  EXPECT_EQ(pooled_keys(map), key_range(0, 1000));
  for (int k = 0; k < 1000; k += 2) map.erase(k);
  for (int k = 1000; k < 1500; ++k) map.emplace(k, "value " + std::to_string(k));  // reused
  std::vector<int> expected;
  for (int k = 1; k < 1000; k += 2) expected.push_back(k);
  for (int k = 1000; k < 1500; ++k) expected.push_back(k);
  EXPECT_EQ(pooled_keys(map), expected);
}

TEST(PooledNodes, CopiesKeepBlocksOfTheirOwn) {
  std::vector<int> copied_keys;
  PooledMap copy;
  {
    const PooledMap original = pooled_numbered(0, 300);
    PooledMap constructed(original);
    EXPECT_FALSE(constructed.get_allocator() == original.get_allocator());
    copy = original;  // assigned: the target keeps its own blocks
    EXPECT_FALSE(copy.get_allocator() == original.get_allocator());
    copied_keys = pooled_keys(constructed);
  }
  EXPECT_EQ(copied_keys, key_range(0, 300));
  EXPECT_EQ(pooled_keys(copy), key_range(0, 300));  // the original and its blocks are gone
}

TEST(PooledNodes, MovedFromContainersStayUsable) {
  PooledMap source = pooled_numbered(0, 300);
  PooledMap target(std::move(source));
  source.emplace(7, "value 7");  // NOLINT(bugprone-use-after-move): a moved-from map is valid
  PooledMap assigned = pooled_numbered(500, 600);
  assigned = std::move(target);
  target = pooled_numbered(900, 950);  // NOLINT(bugprone-use-after-move)
  std::swap(source, target);
  EXPECT_EQ(pooled_keys(assigned), key_range(0, 300));
  EXPECT_EQ(pooled_keys(source), key_range(900, 950));
  EXPECT_EQ(pooled_keys(target), std::vector<int>{7});
}

TEST(PooledNodes, OtherRequestsGoToTheHeap) {
  // One element, then room for more: the first fits a slot, the others do not.
  std::vector<std::string, PooledNodes<std::string>> strings;
  for (int k = 0; k < 100; ++k) strings.push_back("text " + std::to_string(k));
  ASSERT_EQ(strings.size(), 100u);
  for (int k = 0; k < 100; ++k) EXPECT_EQ(strings[k], "text " + std::to_string(k));
  // The slots are the first size asked for: a larger object shares the pool but not its slots.
  struct Large {
    char bytes[1000];
  };
  PooledNodes<std::string> small;
  PooledNodes<Large> large(small);
  std::string* s = small.allocate(1);
  Large* l = large.allocate(1);
  std::string* after = new (small.allocate(1)) std::string(40, 'a');
  std::fill(std::begin(l->bytes), std::end(l->bytes), 'x');
  EXPECT_EQ(*after, std::string(40, 'a'));
  after->~basic_string();
  small.deallocate(after, 1);
  large.deallocate(l, 1);
  small.deallocate(s, 1);
  EXPECT_EQ(small.allocate(1), s);  // given back, taken again
  small.deallocate(s, 1);
}

// Slots follow one another at the object's size rounded to its alignment: a node of 40 bytes at 8
// takes 40, not the heap's 48, and one aligned at 16 keeps to 16.
template <class T>
void expect_packed_slots(std::size_t step) {
  PooledNodes<T> pool;
  std::vector<T*> taken;
  for (int k = 0; k < 600; ++k) taken.push_back(pool.allocate(1));  // over several blocks
  std::size_t neighbours = 0;
  for (std::size_t k = 0; k < taken.size(); ++k) {
    const auto at = reinterpret_cast<std::uintptr_t>(taken[k]);
    EXPECT_EQ(at % alignof(T), 0u) << sizeof(T);
    if (k > 0 && at == reinterpret_cast<std::uintptr_t>(taken[k - 1]) + step) ++neighbours;
  }
  EXPECT_GT(neighbours, taken.size() / 2) << sizeof(T);
  for (T* slot : taken) pool.deallocate(slot, 1);
}

TEST(PooledNodes, SlotsKeepToTheirObjectsAlignment) {
  struct Words {
    std::uint64_t words[5];
  };
  struct alignas(16) Wide {
    char bytes[40];
  };
  struct Small {
    char bytes[3];
  };
  expect_packed_slots<Words>(40);
  expect_packed_slots<Wide>(48);
  expect_packed_slots<Small>(sizeof(void*));  // room for the link of a slot given back
}

}  // namespace
}  // namespace bq::model
