/*
 * Checks how slices and subscripts turn into concrete positions. One function lists the positions
 * a slice selects on an axis, while another splits a list of subscripts into levels fixed to one
 * index and levels that stay, each with its positions. Extreme bounds and steps are included
 * because unsigned bounds meet a signed step in this arithmetic. A zero step is refused on both
 * paths.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

#include "containers/subscripts.h"
#include "containers/view_plan.h"
#include "diagnostics/records/compiler_error.h"

namespace bq::containers {
namespace {

using U = std::vector<std::uint64_t>;
constexpr std::optional<std::uint64_t> none;
constexpr std::uint64_t kBig = 10000000000000000000u;  // 1e19: beyond the signed range
constexpr std::int64_t kMinStep = std::numeric_limits<std::int64_t>::min();

// A missing start means the first position, or the last one for a negative step, and the stop is
// exclusive: length 5, stop 1, step -1 gives 4, 3, 2. With step kMinStep only 4 is listed, since
// the next position would be below zero; that step cannot be negated in 64 bits either.
TEST(AxisSlice, PositionsStayWithinTheAxis) {
  struct Case {
    std::uint64_t len;
    std::optional<std::uint64_t> start, stop;
    std::optional<std::int64_t> step;
    U expected;
  };
  const std::vector<Case> cases{
      {5, 1, none, std::nullopt, {1, 2, 3, 4}},
      {5, none, none, -1, {4, 3, 2, 1, 0}},
      {5, 1, 10, 2, {1, 3}},
      {5, 3, 1, std::nullopt, {}},
      {5, none, 1, -1, {4, 3, 2}},
      {5, none, none, -2, {4, 2, 0}},
      {0, none, none, -1, {}},
      {5, 7, none, std::nullopt, {}},
      // a first position outside the axis is listed alone (the caller reports it)
      {5, 7, none, -1, {7}},
      {5, kBig, none, -1, {kBig}},
      {5, kBig, 2, -3, {kBig}},
      {5, kBig, none, 1, {}},
      {5, none, none, kMinStep, {4}},
      {5, 0, none, std::numeric_limits<std::int64_t>::max(), {0}},
      {3, none, kBig, 1, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    auto got = axis_slice_positions(c.len, c.start, c.stop, c.step);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, c.expected) << c.len << " " << c.start.value_or(99) << " "
                                << c.stop.value_or(99) << " " << c.step.value_or(99);
  }
  EXPECT_FALSE(axis_slice_positions(5, none, none, 0).has_value());
  // The zero step is refused even when the axis is empty and there would be nothing to list.
  EXPECT_FALSE(axis_slice_positions(0, none, none, 0).has_value());
  // The compiler reports the refusal as the zero step of a slice.
  EXPECT_EQ(diagnostics::compiler_error_message(zero_slice_step_error()),
            "The step of a slice cannot be zero.\n\nPossible fix: use a non-zero step.");
}

TEST(SplitSubscripts, FixedAndKeptLevels) {
  using S = JaggedSubscript;
  const std::vector<S> subscripts{
      {S::TakeImage{none, none, std::nullopt}}, {S::SingleIndex{2}},
      {S::TakeImage{none, none, -1}},           {S::TakeAll{}},
      {S::TakeImage{10, none, std::nullopt}},   {S::AlongStreamOfElement{1}}};
  auto split = split_subscripts(subscripts, 4);
  ASSERT_TRUE(split.has_value());
  // Only SingleIndex fixes a level: the pair says that level 1 is held at index 2. The other five
  // levels go to remap in their original order, each with its own level number, so entry 2 belongs
  // to level 3.
  EXPECT_EQ(split->fixed, (std::vector<std::pair<std::size_t, std::uint64_t>>{{1, 2}}));
  ASSERT_EQ(split->remap.size(), 5u);
  EXPECT_EQ(split->remap[0].second, (U{0, 1, 2, 3}));
  EXPECT_EQ(split->remap[1].second, (U{3, 2, 1, 0}));
  EXPECT_EQ(split->remap[2].first, 3u);
  // TakeAll leaves the positions empty as an optional, meaning the level is used unchanged; this
  // differs from the empty list below, which selects nothing because start 10 lies beyond length
  // 4.
  EXPECT_EQ(split->remap[2].second, std::nullopt);
  EXPECT_EQ(split->remap[3].second, U{});
  // The level stays in remap with 1 as its only position instead of moving to fixed.
  EXPECT_EQ(split->remap[4].second, U{1});
  EXPECT_FALSE(split_subscripts(std::vector<S>{{S::TakeImage{none, none, 0}}}, 4).has_value());
  // never more positions than the list has, whatever the bounds
  const auto wide = resolve_list_slice(S::TakeImage{kBig, none, kMinStep}, 3);
  EXPECT_EQ(wide.to_vec(), U{2});
}

}  // namespace
}  // namespace bq::containers
