/*
 * Checks the pull streams that walk array elements lazily: leaves of jagged arrays first, then
 * elements of rectangular arrays paired with their positions. Elements come out in row-major
 * order, and next, nth and skip all advance the same position, so the order of calls within a test
 * matters. A clone starts from the position its source had reached and moves independently
 * afterwards. Size hints are checked before, during and after consumption.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "container_test_helpers.h"
#include "containers/array_enumerate.h"
#include "containers/element_stream.h"
#include "containers/jagged_transforms.h"

namespace bq::containers {
namespace {

using testing::int_rows;
using testing::jagged;
using testing::jagged2;
using testing::leaf;
using testing::nested_rows;

// Takes the stream by reference and uses it up, starting from wherever earlier calls left it.
std::vector<int> drain(ElementStream<int>& s) {
  std::vector<int> out;
  while (auto e = s.next()) out.push_back(*e);
  return out;
}

TEST(LeafStream, RowMajorOrderAndSkipping) {
  const auto j = jagged2({{1, 2}, {}, {3}});
  EXPECT_EQ(drain(*leaf_stream(j)), (std::vector<int>{1, 2, 3}));
  auto s = leaf_stream(j);
  // The result of skip is the number of steps it could not make: 0 here, and 2 for skip(5) below
  // because the array holds three leaves.
  EXPECT_EQ(s->skip(2), 0u);
  EXPECT_EQ(s->next(), 3);
  EXPECT_EQ(s->next(), std::nullopt);
  EXPECT_EQ(s->next(), std::nullopt);
  // Positions in nth count from zero, so with three leaves nth(2) is the last and nth(3) runs off
  // the end. Each check opens a new stream, since nth consumes what it passes.
  EXPECT_EQ(leaf_stream(j)->nth(3), std::nullopt);
  EXPECT_EQ(leaf_stream(j)->nth(2), 3);
  EXPECT_EQ(leaf_stream(j)->skip(5), 2u);

  // skipping across rows leaves the rest of the reached row in place
  auto across = leaf_stream(jagged2({{1, 2}, {}, {3, 4}}));
  // Three steps use up row {1, 2}, pass the empty row and take 3, so the next leaf is 4 in the
  // middle of the last row.
  EXPECT_EQ(across->skip(3), 0u);
  EXPECT_EQ(across->next(), 4);
  EXPECT_EQ(leaf_stream(jagged2({{1}, {2}}))->skip(5), 3u);

  // deeper arrays
  const auto deep =
      jagged(nested_rows({int_rows({{1}, {2, 3}}), nested_rows({}), int_rows({{}, {4}})}), 3);
  EXPECT_EQ(drain(*leaf_stream(deep)), (std::vector<int>{1, 2, 3, 4}));
  auto deep_skip = leaf_stream(deep);
  EXPECT_EQ(deep_skip->skip(2), 0u);
  EXPECT_EQ(drain(*deep_skip), (std::vector<int>{3, 4}));
}

TEST(LeafStream, SizeHintsAndClones) {
  auto empty = leaf_stream(empty_jagged<int>());
  EXPECT_EQ(empty->size_hint(), (SizeHint{0, 0}));
  EXPECT_EQ(empty->next(), std::nullopt);
  auto fresh = leaf_stream(jagged2({{1}}));
  // With rows to walk, the hint commits to nothing: at least 0 and no upper bound, even though
  // this array holds one leaf.
  EXPECT_EQ(fresh->size_hint(), (SizeHint{0, std::nullopt}));

  // Depth 0 means the array is itself one leaf, so its hint is exact. Pulling from the clone
  // leaves this stream untouched; nth(1) then consumes the only leaf while finding nothing at
  // position 1, which drops the hint to zero.
  auto single = leaf_stream(jagged(leaf(7), 0));
  EXPECT_EQ(single->size_hint(), (SizeHint{1, 1}));
  EXPECT_EQ(single->clone()->next(), 7);
  EXPECT_EQ(single->nth(1), std::nullopt);
  EXPECT_EQ(single->size_hint(), (SizeHint{0, 0}));
  EXPECT_EQ(single->skip(3), 3u);

  // The length producer answers absent, so there is no leaf at all, although the value producer
  // would return 0 for any path. Skipping 4 therefore leaves all 4 steps undone.
  auto absent = leaf_stream(
      DelayedJaggedArray<int>(value_producer<int>([](PathView) { return 0; }),
                              length_producer([](PathView) { return LengthAnswer::absent(); }), 0));
  EXPECT_EQ(absent->skip(4), 4u);
  EXPECT_EQ(absent->size_hint(), (SizeHint{0, 0}));

  for (const auto& j :
       {jagged2({{1, 2}, {3}}), jagged(nested_rows({int_rows({{1, 2}, {3}})}), 3)}) {
    // Both arrays hold leaves 1, 2, 3, at depths 2 and 3. Cloning after the first pull makes the
    // copy resume inside a row, and draining the copy must not move the source.
    auto s = leaf_stream(j);
    EXPECT_EQ(s->next(), 1);
    auto copy = s->clone();
    EXPECT_EQ(drain(*copy), (std::vector<int>{2, 3}));
    EXPECT_EQ(drain(*s), (std::vector<int>{2, 3}));
  }
}

TEST(LeafStream, OverViews) {
  const auto j = jagged2({{1, 2, 3}, {4}});
  auto column =
      subscript_view(j, {{JaggedSubscript::TakeAll{}}, {JaggedSubscript::SingleIndex{0}}});
  ASSERT_TRUE(column.has_value());
  // The view keeps every row and fixes index 0 inside it, so the stream yields the first element
  // of each row rather than the stored order.
  EXPECT_EQ(drain(*leaf_stream(*column)), (std::vector<int>{1, 4}));
}

}  // namespace
}  // namespace bq::containers

namespace bq::containers {
namespace {

// "i,j=v" per item, in the order pulled.
std::string enumerated(ElementStream<std::pair<IndexBuffer, int>>& s) {
  std::string out;
  while (auto item = s.next()) {
    std::string index;
    // The comma is added only once the index text is non-empty, so a scalar, which has no axes,
    // prints as "=7".
    for (std::size_t i : item->first) index += (index.empty() ? "" : ",") + std::to_string(i);
    out += (out.empty() ? "" : " ") + index + "=" + std::to_string(item->second);
  }
  return out;
}

TEST(ArrayEnumerate, RowMajorPositionsWithTheirElements) {
  const struct {
    Dims shape;
    std::vector<int> values;
    const char* expected;
  } rows[] = {
      {{2, 3}, {1, 2, 3, 4, 5, 6}, "0,0=1 0,1=2 0,2=3 1,0=4 1,1=5 1,2=6"},
      {{}, {7}, "=7"},
      {{2, 0}, {}, ""},
      {{0}, {}, ""},
  };
  for (const auto& row : rows) {
    auto s = enumerate_array(testing::int_array(row.shape, row.values));
    EXPECT_EQ(enumerated(*s), row.expected);
    EXPECT_EQ(s->size_hint(), (SizeHint{0, 0}));
  }
}

TEST(ArrayEnumerate, HintsSkipsClonesAndSubscripts) {
  auto s = enumerate_array(testing::int_array({2, 2}, {1, 2, 3, 4}));
  EXPECT_EQ(s->size_hint(), (SizeHint{4, 4}));
  EXPECT_EQ(s->skip(1), 0u);
  auto copy = s->clone();
  // After skip(1) the stream stands at 0,1. nth(1) passes that item and returns 1,0=3, leaving one
  // item, so the later skip(5) reports 4 steps undone.
  EXPECT_EQ(s->nth(1)->second, 3);
  EXPECT_EQ(s->size_hint(), (SizeHint{1, 1}));
  EXPECT_EQ(enumerated(*copy), "0,1=2 1,0=3 1,1=4");  // the clone kept its own position
  EXPECT_EQ(s->skip(5), 4u);

  auto subscripts = enumerate_array_subscripts(testing::int_array({1, 2}, {8, 9}));
  auto first = subscripts->nth(1);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->first,
            (std::vector<SubscriptValue>{SubscriptValue::integer(0), SubscriptValue::integer(1)}));
  EXPECT_EQ(first->second, 9);
  EXPECT_FALSE(subscripts->next().has_value());
  auto scalar = enumerate_array_subscripts(testing::int_array({}, {5}));
  // The scalar yields one item whose subscript list is empty, so next can be dereferenced here.
  EXPECT_TRUE(scalar->next()->first.empty());
}

}  // namespace
}  // namespace bq::containers
