/*
 * Exercises the operations that turn one two-level jagged array of values into another: arithmetic
 * with a scalar, folding, pairing with paths and conversion from raw elements. Each test builds a
 * small array, applies one operation and reads single leaves back through leaf_text. That helper
 * reduces a leaf to a string, so a missing position, a failed element and a good value can all be
 * compared the same way.
 */
#include "values/jagged_value_transforms.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "containers/jagged_transforms.h"
#include "value_test_helpers.h"
#include "values/value_debug.h"

namespace bq::values {
namespace {

using namespace test;  // NOLINT(google-build-using-namespace)
using ast::BinaryNumericOp;
using Path = std::array<std::uint64_t, 2>;

// The order of the checks matters: the optional must be known to hold a value before its kind is
// read, and errors are split off so that tests can match the "error: " prefix without fixing the
// message.
std::string leaf_text(const containers::DelayedJaggedArray<Value>& array, Path path) {
  std::optional<Value> v = array.leaf_at(path);
  if (!v) return "absent";
  if (v->is<Error>()) return "error: " + message(*v->as<Error>().error);
  return value_debug_text(*v);
}

std::shared_ptr<const typing::BinaryNumericDict> scalar_plan() {
  return std::make_shared<const typing::BinaryNumericDict>(typing::BinaryNumericDict::Scalar{});
}

// Subtraction is used because swapping its operands shows: for the leaf 10 and the scalar 3, the
// right-hand form gives 10 - 3 = 7 and the left-hand form 3 - 10 = -7.
TEST(JaggedValueTransforms, OperandSideDecidesTheOrder) {
  const auto source = jagged({{10, 4}, {0}});
  const auto right = operate_with_right(source, I(3), scalar_plan(), BinaryNumericOp::Sub);
  const auto left = operate_with_left(source, I(3), scalar_plan(), BinaryNumericOp::Sub);
  EXPECT_EQ(right.depth(), 2u);
  struct Case {
    Path path;
    std::string right;
    std::string left;
  };
  // The second row holds one element, so path {1, 1} has no leaf although {0, 1} does.
  const std::vector<Case> cases = {
      {{0, 0}, "Function(Constant(Integer(7)))", "Function(Constant(Integer(-7)))"},
      {{0, 1}, "Function(Constant(Integer(1)))", "Function(Constant(Integer(-1)))"},
      {{1, 0}, "Function(Constant(Integer(-3)))", "Function(Constant(Integer(3)))"},
      {{1, 1}, "absent", "absent"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(leaf_text(right, c.path), c.right);
    EXPECT_EQ(leaf_text(left, c.path), c.left);
  }
}

// The string cannot be subtracted, yet the call itself still returns an array: its neighbour gives
// 6 - 2 = 4, and the failure shows only when leaf {0, 1} is read.
TEST(JaggedValueTransforms, FailingElementBecomesAnErrorAtItsPathOnly) {
  std::vector<containers::DelayedJaggedArray<Value>> rows;
  rows.push_back(containers::jagged_from_values(std::vector<Value>{I(2), S("x")}));
  const auto source = *containers::jagged_from_rows(std::move(rows));
  const auto result = operate_with_left(source, I(6), scalar_plan(), BinaryNumericOp::Sub);
  EXPECT_EQ(leaf_text(result, {0, 0}), "Function(Constant(Integer(4)))");
  EXPECT_TRUE(leaf_text(result, {0, 1}).starts_with("error: ")) << leaf_text(result, {0, 1});
}

// Each leaf is itself a tensor and is summed to one value, 1 + 2 + 3 = 6, rather than the sum
// running across the row. A string inside the second tensor fails that leaf alone.
TEST(JaggedValueTransforms, EachElementFoldsWhole) {
  const ast::ToStreamDict dict = tensor_dict();
  const auto fold = std::make_shared<const typing::TensorFoldDict>(
      typing::TensorFoldDict::Full{typing::FullTensorFoldDict{
          typing::MonoidDict::Scalar{}, std::get<ast::ToStreamDict::TensorLike>(dict.node).spec}});
  std::vector<containers::DelayedJaggedArray<Value>> rows;
  rows.push_back(containers::jagged_from_values(std::vector<Value>{
      tensor_value(array({I(1), I(2), I(3)})), tensor_value(array({I(4), S("x")}))}));
  const auto sums = fold_elements(*containers::jagged_from_rows(std::move(rows)), fold,
                                  ast::OverloadedFoldOp::Sum);
  EXPECT_EQ(leaf_text(sums, {0, 0}), "Function(Constant(Integer(6)))");
  EXPECT_TRUE(leaf_text(sums, {0, 1}).starts_with("error: ")) << leaf_text(sums, {0, 1});
}

TEST(JaggedValueTransforms, PairsBecomePathTuples) {
  // The leaf 7 sits at row 1, position 0, so it becomes ((1, 0), 7): the path as a nested tuple
  // first, then the element.
  const auto tuples = pair_to_tuple(containers::with_paths(jagged({{5}, {7}})));
  EXPECT_EQ(leaf_text(tuples, {1, 0}),
            value_debug_text(tuple_value({tuple_value({I(1), I(0)}), I(7)})));
}

TEST(JaggedValueTransforms, RawElementsConvertByTheScalarRule) {
  using model::ElementValue;
  std::vector<containers::DelayedJaggedArray<ElementValue>> rows;
  rows.push_back(containers::jagged_from_values(
      std::vector<ElementValue>{ElementValue::number(numbers::Number::integer(1)),
                                ElementValue::label(containers::SubscriptItem::string("a"))}));
  const auto values = raw_to_values(*containers::jagged_from_rows(std::move(rows)));
  EXPECT_EQ(leaf_text(values, {0, 0}), value_debug_text(I(1)));
  EXPECT_EQ(leaf_text(values, {0, 1}), value_debug_text(S("a")));
}

}  // namespace
}  // namespace bq::values
