// Arrays derived from arrays in a loop, 10^5 and 10^6 times: reading an element and dropping
// the result must neither recurse once per derivation nor take time quadratic in the chain.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "container_test_helpers.h"
#include "containers/array_axes.h"
#include "containers/array_reduce.h"
#include "containers/delayed_array.h"
#include "containers/jagged_transforms.h"
#include "containers/jagged_whole.h"

namespace bq::containers {
namespace {

using testing::int_array;
using testing::int_rows;

std::vector<std::size_t> index_at(std::initializer_list<std::size_t> index) { return index; }

struct ChainCase {
  const char* name;
  int links;
  // One derivation of the running array over the base array.
  DelayedArray<int> (*link)(DelayedArray<int> running, const DelayedArray<int>& base);
  // Element [1, 2] of the base [[1, 2, 3], [4, 5, 6]] after `links` derivations.
  int expected;
};

DelayedArray<int> add_one(DelayedArray<int> t, const DelayedArray<int>&) {
  return map_array(std::move(t), [](int x) { return x + 1; });
}
DelayedArray<int> add_base(DelayedArray<int> t, const DelayedArray<int>& base) {
  return *zip_with(std::move(t), base, [](int a, int b) { return a + b; });
}
// A roll by one along the last axis and an increment: the index moves on every link.
DelayedArray<int> roll_then_add(DelayedArray<int> t, const DelayedArray<int>&) {
  return map_array(roll(std::move(t), 1, 1), [](int x) { return x + 1; });
}

TEST(DeepChains, ReadAndDropWithoutRecursingPerLink) {
  const ChainCase cases[] = {
      {"map 10^5", 100000, add_one, 6 + 100000},
      {"map 10^6", 1000000, add_one, 6 + 1000000},
      {"zip 10^5", 100000, add_base, 6 + 6 * 100000},
      // 10^5 rolls of a row of three: 100000 mod 3 = 1, so [1, 2] reads the base at [1, 1].
      {"roll 10^5", 100000, roll_then_add, 5 + 100000},
  };
  const DelayedArray<int> base = int_array(Dims{2, 3}, {1, 2, 3, 4, 5, 6});
  for (const ChainCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<DelayedArray<int>> t = base;
    for (int i = 0; i < c.links; ++i) t = c.link(std::move(*t), base);
    EXPECT_EQ(t->shape(), (Dims{2, 3}));
    EXPECT_EQ(t->producer()->chain_depth() < kMaxProducerChain, true);
    EXPECT_EQ(t->get(index_at({1, 2})), c.expected);
    EXPECT_EQ(t->get(index_at({2, 0})), std::nullopt);  // bounds are still checked
    t.reset();
  }
}

TEST(DeepChains, KeptElementsReadAsTheChainWould) {
  // Just past the bound the elements are kept; every index reads what the chain computes,
  // zero-axis and empty arrays included.
  struct Case {
    Dims shape;
    std::vector<int> data;
  };
  const std::vector<Case> cases = {
      {Dims{2, 3}, {1, 2, 3, 4, 5, 6}}, {Dims{}, {7}}, {Dims{2, 0}, {}}, {Dims{4}, {9, 8, 7, 6}}};
  const int links = static_cast<int>(kMaxProducerChain) + 3;
  for (const Case& c : cases) {
    DelayedArray<int> t = int_array(c.shape, c.data);
    for (int i = 0; i < links; ++i) t = map_array(std::move(t), [](int x) { return x * 2 % 1009; });
    std::vector<int> expected;
    for (int x : c.data) {
      for (int i = 0; i < links; ++i) x = x * 2 % 1009;
      expected.push_back(x);
    }
    EXPECT_EQ(t.shape(), c.shape);
    EXPECT_EQ(t.to_vec(), expected);
    EXPECT_LT(t.producer()->chain_depth(), 4u);
  }
}

TEST(DeepChains, ChainDepthCountsTheDeepestSource) {
  const DelayedArray<int> base = int_array(Dims{3}, {1, 2, 3});
  DelayedArray<int> deep = base;
  for (int i = 0; i < 10; ++i) deep = map_array(std::move(deep), [](int x) { return x; });
  EXPECT_EQ(base.producer()->chain_depth(), 0u);
  EXPECT_EQ(deep.producer()->chain_depth(), 10u);
  EXPECT_EQ(zip(base, deep)->producer()->chain_depth(), 11u);
  EXPECT_EQ(zip(deep, base)->producer()->chain_depth(), 11u);
  EXPECT_EQ(take(deep, 0, {2, 0}).producer()->chain_depth(), 11u);
  EXPECT_EQ(reduce_axes(deep, {0}, 0, [](int a, int b) { return a + b; }).producer()->chain_depth(),
            11u);
}

TEST(DeepChains, JaggedElementTransforms) {
  // [[1, 2], [], [3]] mapped 10^5 times, then viewed and mapped again.
  DelayedJaggedArray<int> j = jagged_from_nested_vec(
      std::make_shared<const JaggedArray<int>>(JaggedArray<int>{int_rows({{1, 2}, {}, {3}}), 2}));
  std::optional<DelayedJaggedArray<int>> t = j;
  for (int i = 0; i < 100000; ++i) {
    t = map_elements(std::move(*t), [](int x) { return x + 1; });
    if (i == 50000) t = *subscript_view(*t, {JaggedSubscript{JaggedSubscript::TakeAll{}}});
  }
  EXPECT_LT(t->value_producer()->chain_depth(), kMaxProducerChain);
  const std::uint64_t p0[] = {0, 1};
  const std::uint64_t p1[] = {2, 0};
  const std::uint64_t p2[] = {1, 0};
  EXPECT_EQ(t->leaf_at(p0), 2 + 100000);
  EXPECT_EQ(t->leaf_at(p1), 3 + 100000);
  EXPECT_EQ(t->leaf_at(p2), std::nullopt);
  EXPECT_EQ(materialize_jagged(*t).data, int_rows({{100001, 100002}, {}, {100003}}));
  t.reset();
}

}  // namespace
}  // namespace bq::containers
