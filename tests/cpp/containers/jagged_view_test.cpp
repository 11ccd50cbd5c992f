#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "container_test_helpers.h"
#include "containers/jagged_transforms.h"
#include "containers/jagged_whole.h"
#include "containers/view_plan.h"
#include "diagnostics/compiler_error.h"
#include "support/debug_writer.h"

namespace bq::containers {
namespace {

using testing::int_rows;
using testing::jagged;
using testing::jagged2;
using testing::rows;
using S = JaggedSubscript;
using L = LengthAnswer;

S all() { return {S::TakeAll{}}; }
S at(std::uint64_t i) { return {S::SingleIndex{i}}; }
S along(std::uint64_t i) { return {S::AlongStreamOfElement{i}}; }
S slice(std::optional<std::uint64_t> start, std::optional<std::uint64_t> stop,
        std::optional<std::int64_t> step) {
  return {S::TakeImage{start, stop, step}};
}

std::string view_text(const DelayedJaggedArray<int>& a, std::vector<S> subscripts) {
  auto view = subscript_view(a, std::move(subscripts));
  if (!view) {
    switch (view.error()) {
      case JaggedViewError::TooManySubscripts:
        return "too many";
      case JaggedViewError::PositionOutOfRange:
        return "out of range";
      case JaggedViewError::ZeroStep:
        return "zero step";
    }
  }
  return support::debug_string(materialize_jagged(*view));
}

std::string text_of(const DelayedJaggedArray<int>& a) {
  return support::debug_string(materialize_jagged(a).data);
}

TEST(JaggedView, SubscriptsApplyToEveryListOfTheirLevel) {
  const auto j = jagged2({{1, 2, 3}, {4}});
  const std::optional<std::uint64_t> none;
  const std::uint64_t big = std::uint64_t{10000000000000000000u};
  struct Case {
    std::vector<S> subscripts;
    std::string expected;
  };
  const std::vector<Case> cases{
      {{}, "JaggedArray { data: [[1, 2, 3], [4]], dim: 2 }"},
      {{all(), at(0)}, "JaggedArray { data: [1, 4], dim: 1 }"},
      {{all(), slice(none, none, -1)}, "JaggedArray { data: [[3, 2, 1], [4]], dim: 2 }"},
      {{all(), at(1)}, "out of range"},
      {{at(0)}, "JaggedArray { data: [1, 2, 3], dim: 1 }"},
      {{at(1), at(0)}, "JaggedArray { data: 4, dim: 0 }"},
      {{at(2)}, "out of range"},
      {{all(), along(0)}, "JaggedArray { data: [[1], [4]], dim: 2 }"},
      {{all(), along(2)}, "out of range"},
      {{along(1), all()}, "JaggedArray { data: [[4]], dim: 2 }"},
      {{all(), slice(1, none, none)}, "JaggedArray { data: [[2, 3], []], dim: 2 }"},
      {{all(), slice(big, none, none)}, "JaggedArray { data: [[], []], dim: 2 }"},
      {{all(), slice(big, none, -1)}, "JaggedArray { data: [[3, 2, 1], [4]], dim: 2 }"},
      {{all(), slice(none, 1, -1)}, "JaggedArray { data: [[3], []], dim: 2 }"},
      {{slice(none, none, std::numeric_limits<std::int64_t>::min()), all()},
       "JaggedArray { data: [[4]], dim: 2 }"},
      {{slice(none, none, 0)}, "zero step"},
      {{all(), slice(none, none, 0)}, "zero step"},
      {{all(), all(), all()}, "too many"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(view_text(j, c.subscripts), c.expected) << support::debug_string(c.expected);
}

TEST(JaggedView, LengthQueriesWalkFixedIndicesPastTheEndOfThePath) {
  const auto j = jagged2({{1, 2, 3}, {4, 5}});
  const auto column = *subscript_view(j, {all(), at(1)});
  EXPECT_EQ(column.depth(), 1u);
  EXPECT_EQ(column.node_at({}), L::list(2));  // the parent's root
  const std::uint64_t p1[] = {1}, p2[] = {2}, p00[] = {0, 0};
  EXPECT_EQ(column.node_at(p1), L::leaf());
  EXPECT_EQ(column.element_at(p1), 5);
  EXPECT_EQ(column.node_at(p2), L::absent());
  EXPECT_EQ(column.node_at(p00), L::absent());

  const auto reversed = *subscript_view(j, {all(), slice(std::nullopt, std::nullopt, -2)});
  const std::uint64_t p0[] = {0};
  EXPECT_EQ(reversed.node_at(p0), L::list(2));  // 3, 1
  EXPECT_EQ(reversed.node_at(p1), L::list(1));  // 5
  EXPECT_EQ(text_of(reversed), "[[3, 1], [5]]");
}

TEST(JaggedView, ViewsOfRowsAndRowsOfViews) {
  const auto j = jagged(rows({int_rows({{1, 2}, {3}}), int_rows({{4, 5, 6}})}), 3);
  // J[1][:, 2] and J[:, :, 0][0]
  const auto row = *j.row_at(1);
  EXPECT_EQ(support::debug_string(materialize_jagged(*subscript_view(row, {all(), at(2)})).data),
            "[6]");
  const auto firsts = *subscript_view(j, {all(), all(), at(0)});
  EXPECT_EQ(support::debug_string(materialize_jagged(*firsts.row_at(0)).data), "[1, 3]");
  // three subscripts deep: a leaf read goes through each view once
  const auto deep = *subscript_view(*subscript_view(*subscript_view(j, {at(0)}), {at(1)}), {at(0)});
  EXPECT_EQ(deep.into_scalar(), 3);
}

}  // namespace
}  // namespace bq::containers
