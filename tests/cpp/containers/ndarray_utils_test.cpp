/*
 * Exercises two helpers for turning nested input into arrays: one converts items one by one and
 * stacks the results along a new first axis, the other works out whether the parts of a nested
 * list agree on a depth. Both return an expected value, so failures arrive as a ConversionError
 * whose variant names the cause. The tests look into that variant to tell a shape problem from a
 * failed item conversion.
 */
#include <gtest/gtest.h>

#include <expected>
#include <string>
#include <vector>

#include "ast/conversion_error.h"
#include "containers/ndarray_utils.h"
#include "support/ndarray.h"

namespace bq::containers {
namespace {

using Arr = support::NdArray<int>;
using Result = std::expected<Arr, ast::ConversionError>;

// Assumes the shape alternative is the active one; std::get throws on any other, which fails the
// test.
std::string description(const ast::ConversionError& e) {
  return std::get<ast::ConversionError::ShapeError>(e.error).description;
}

TEST(StackConvertedArrays, StacksOrReportsTheLibrarysReason) {
  const auto to_array = [](const std::vector<int>& row) -> Result { return Arr::from_vector(row); };
  auto stacked =
      stack_converted_arrays<int>(std::vector<std::vector<int>>{{1, 2}, {3, 4}, {5, 6}}, to_array);
  ASSERT_TRUE(stacked.has_value());
  EXPECT_EQ(stacked->shape(), (support::Shape{3, 2}));
  EXPECT_EQ(stacked->to_vec(), (std::vector<int>{1, 2, 3, 4, 5, 6}));

  // With no items there is no row shape to stack, so the result is an error rather than an empty
  // array.
  auto none = stack_converted_arrays<int>(std::vector<std::vector<int>>{}, to_array);
  ASSERT_FALSE(none.has_value());
  EXPECT_EQ(description(none.error()), "unsupported operation");
  auto ragged =
      stack_converted_arrays<int>(std::vector<std::vector<int>>{{1, 2}, {3, 4, 5}}, to_array);
  ASSERT_FALSE(ragged.has_value());
  EXPECT_EQ(description(ragged.error()), "incompatible shapes");

  // the first conversion failure wins; later items are not converted
  int converted = 0;
  auto failing = stack_converted_arrays<int>(std::vector<int>{1, -1, -2}, [&](int v) -> Result {
    ++converted;
    if (v < 0)
      return std::unexpected(ast::ConversionError{
          ast::ConversionError::ValueOutOfRange{std::to_string(v), "natural"}});
    return Arr::scalar(v);
  });
  ASSERT_FALSE(failing.has_value());
  EXPECT_EQ(std::get<ast::ConversionError::ValueOutOfRange>(failing.error().error).value, "-1");
  // The count shows where conversion ended: 1 succeeds, -1 fails, and -2 is never passed to the
  // callback.
  EXPECT_EQ(converted, 2);
}

TEST(CheckNestedDepth, EmptyAndLeafPartsFixNothing) {
  using P = NestedListPart;
  // Parts whose first number is 0 have no say, so their depths 3 and 5 do not clash with the 1
  // given by the others, and a part without a depth is ignored too. The outer dereference unwraps
  // the expected; what remains is an optional that is empty when no part settles a depth, as in
  // the next check.
  EXPECT_EQ(*check_nested_depth(std::vector<P>{{0, 3}, {2, 1}, {0, 5}, {1, 1}, {3, std::nullopt}}),
            1u);
  EXPECT_EQ(*check_nested_depth(std::vector<P>{{0, 3}, {2, std::nullopt}}), std::nullopt);
  // The zero part is ignored again, but the remaining parts claim depths 1 and 2, and that
  // conflict is an error, not an empty answer.
  auto mixed = check_nested_depth(std::vector<P>{{2, 1}, {0, 2}, {1, 2}});
  ASSERT_FALSE(mixed.has_value());
  EXPECT_TRUE(std::holds_alternative<ast::ConversionError::JaggedArrayDepthUndetermined>(
      mixed.error().error));
}

}  // namespace
}  // namespace bq::containers
