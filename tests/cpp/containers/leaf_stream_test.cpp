#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "container_test_helpers.h"
#include "containers/element_stream.h"
#include "containers/jagged_transforms.h"

namespace bq::containers {
namespace {

using testing::int_rows;
using testing::jagged;
using testing::jagged2;
using testing::leaf;
using testing::rows;

std::vector<int> drain(ElementStream<int>& s) {
  std::vector<int> out;
  while (auto e = s.next()) out.push_back(*e);
  return out;
}

TEST(LeafStream, RowMajorOrderAndSkipping) {
  const auto j = jagged2({{1, 2}, {}, {3}});
  EXPECT_EQ(drain(*leaf_stream(j)), (std::vector<int>{1, 2, 3}));
  auto s = leaf_stream(j);
  EXPECT_EQ(s->skip(2), 0u);
  EXPECT_EQ(s->next(), 3);
  EXPECT_EQ(s->next(), std::nullopt);
  EXPECT_EQ(s->next(), std::nullopt);
  EXPECT_EQ(leaf_stream(j)->nth(3), std::nullopt);
  EXPECT_EQ(leaf_stream(j)->nth(2), 3);
  EXPECT_EQ(leaf_stream(j)->skip(5), 2u);

  // skipping across rows leaves the rest of the reached row in place
  auto across = leaf_stream(jagged2({{1, 2}, {}, {3, 4}}));
  EXPECT_EQ(across->skip(3), 0u);
  EXPECT_EQ(across->next(), 4);
  EXPECT_EQ(leaf_stream(jagged2({{1}, {2}}))->skip(5), 3u);

  // deeper arrays
  const auto deep = jagged(rows({int_rows({{1}, {2, 3}}), rows({}), int_rows({{}, {4}})}), 3);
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
  EXPECT_EQ(fresh->size_hint(), (SizeHint{0, std::nullopt}));

  auto single = leaf_stream(jagged(leaf(7), 0));
  EXPECT_EQ(single->size_hint(), (SizeHint{1, 1}));
  EXPECT_EQ(single->clone()->next(), 7);
  EXPECT_EQ(single->nth(1), std::nullopt);
  EXPECT_EQ(single->size_hint(), (SizeHint{0, 0}));
  EXPECT_EQ(single->skip(3), 3u);

  auto absent = leaf_stream(
      DelayedJaggedArray<int>(value_producer<int>([](PathView) { return 0; }),
                              length_producer([](PathView) { return LengthAnswer::absent(); }), 0));
  EXPECT_EQ(absent->skip(4), 4u);
  EXPECT_EQ(absent->size_hint(), (SizeHint{0, 0}));

  for (const auto& j : {jagged2({{1, 2}, {3}}), jagged(rows({int_rows({{1, 2}, {3}})}), 3)}) {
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
  EXPECT_EQ(drain(*leaf_stream(*column)), (std::vector<int>{1, 4}));
}

}  // namespace
}  // namespace bq::containers
