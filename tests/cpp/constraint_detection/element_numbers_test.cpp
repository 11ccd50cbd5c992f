#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <utility>
#include <vector>

#include "constraint_detection/element_numbers.h"

namespace {

using bq::constraint_detection::ElementNumbers;

struct Element {
  std::uint32_t variable;
  std::vector<std::int64_t> indices;
  bool operator<(const Element& o) const {
    return std::pair(variable, indices) < std::pair(o.variable, o.indices);
  }
};

// Elements alike in all but one part: each its own number, the same one when met again.
TEST(ElementNumbers, NumbersEachElementOnceInTheOrderMet) {
  const std::vector<Element> elements{
      {3, {}},   {3, {0}}, {3, {0, 0}}, {3, {1, 0}}, {3, {0, 1}},    {4, {0, 1}},
      {3, {-1}}, {3, {1}}, {4, {}},     {0, {7}},    {3, {0, 0, 0}},
  };
  ElementNumbers numbers;
  for (std::uint32_t round = 0; round < 2; ++round) {
    for (std::uint32_t k = 0; k < elements.size(); ++k) {
      const auto [id, inserted] =
          numbers.number(elements[k].variable, elements[k].indices, 100 + k + round * 50);
      EXPECT_EQ(id, 100 + k) << k;
      EXPECT_EQ(inserted, round == 0) << k;
    }
  }
  EXPECT_EQ(numbers.size(), elements.size());
}

// A long sum's elements: the table grows past its first room, keeps every number, and starts
// again empty once cleared, however large it grew.
TEST(ElementNumbers, KeepsEveryNumberAsItGrowsAndForgetsThemWhenCleared) {
  for (std::uint32_t count : {10u, 40u, 3000u}) {
    ElementNumbers numbers;
    std::map<Element, std::uint32_t> expected;
    for (std::uint32_t k = 0; k < count; ++k) {
      const Element e{k % 3, {static_cast<std::int64_t>(k / 3), static_cast<std::int64_t>(k % 7)}};
      expected.emplace(e, k);
      EXPECT_TRUE(numbers.number(e.variable, e.indices, k).second) << count << " " << k;
    }
    for (const auto& [e, id] : expected) {
      const auto [found, inserted] = numbers.number(e.variable, e.indices, 0xffffffffu);
      EXPECT_EQ(found, id) << count;
      EXPECT_FALSE(inserted) << count;
    }
    numbers.clear();
    EXPECT_EQ(numbers.size(), 0u);
    for (const auto& [e, id] : expected)
      EXPECT_EQ(numbers.number(e.variable, e.indices, id + 1).first, id + 1) << count;
  }
}

}  // namespace
