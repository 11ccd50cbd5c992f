/*
 * Splits arrays into rows, lists their indices, numbers their elements and pairs two arrays of
 * functions, for tensors and jagged arrays alike where both apply. The typing dictionary handed to
 * an evaluation states the number of axes and whether the value is jagged, and a value that
 * disagrees yields an error. Each result is flattened to one line of text with its shape in front,
 * so that order, count and nesting are checked together.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "value_test_helpers.h"
#include "values/value_array_views.h"

namespace bq::values {
namespace {

using namespace test;
using typing::RowsShape;

// Makes each element spell out its own index in decimal digits, so a misplaced element is
// recognisable. This is unambiguous while each index is below 10.
containers::DelayedArray<Value> counting(containers::Dims shape) {
  return containers::DelayedArray<Value>(std::move(shape),
                                         containers::array_producer<Value>([](containers::Index i) {
                                           std::int64_t n = 0;
                                           // For index {1, 2}, n goes 0, 1, 12. The empty index of
                                           // an array without axes skips the loop and gives 0.
                                           for (std::size_t k : i)
                                             n = 10 * n + static_cast<std::int64_t>(k);
                                           return I(n);
                                         }));
}

// Elements in row-major order; nested arrays as "[shape]" or "jagged(n)".
std::string array_listed(const EvalResult<containers::DelayedArray<Value>>& r) {
  if (!r) return "error: " + message(r.error());
  std::string out = "[";
  for (std::size_t d : r->shape()) out += std::to_string(d) + ",";
  out += "]";
  for (const Value& v : r->to_vec()) {
    std::string one = text(v);
    // A nested array is summarised by its size instead of its elements: a tensor of shape [3]
    // becomes "t[3,]", and a jagged array whose root has two entries becomes "j2".
    if (v.is<Tensor>()) {
      one = "t[";
      for (std::size_t d : v.as<Tensor>().array.shape()) one += std::to_string(d) + ",";
      one += "]";
    } else if (v.is<JaggedArray>()) {
      one = "j" + std::to_string(v.as<JaggedArray>().array.node_at({}).len);
    }
    out += " " + one;
  }
  return out;
}

TEST(ArrayViews, Rows) {
  auto rows = [](RowsShape shape, bool is_jagged, Value v) {
    return array_listed(eval_rows(typing::RowsDict{shape, array_spec(1, is_jagged)}, std::move(v)));
  };
  // The first axis becomes the list and the remaining axes stay with each row, so [2, 3, 4] gives
  // two tensors of shape [3, 4].
  EXPECT_EQ(rows(RowsShape::AtLeastTwoDim, false, tensor_value(counting({2, 3}))),
            "[2,] t[3,] t[3,]");
  EXPECT_EQ(rows(RowsShape::AtLeastTwoDim, false, tensor_value(counting({2, 3, 4}))),
            "[2,] t[3,4,] t[3,4,]");
  EXPECT_EQ(rows(RowsShape::OneDim, false, tensor_value(counting({5}))), "[5,] 0 1 2 3 4");
  // An array without axes still gives one row, which is its single element.
  EXPECT_EQ(rows(RowsShape::ZeroDim, false, tensor_value(counting({}))), "[1,] 0");
  EXPECT_EQ(rows(RowsShape::AtLeastTwoDim, true, jagged_value(jagged({{1, 2}, {3}}))),
            "[2,] j2 j1");
  EXPECT_EQ(rows(RowsShape::OneDim, true,
                 jagged_value(containers::jagged_from_values<Value>({I(4), I(5), I(6)}))),
            "[3,] 4 5 6");
  // The dictionary says one axis but the value is two levels deep; the disagreement is reported as
  // an error rather than giving nested rows.
  EXPECT_EQ(rows(RowsShape::OneDim, true, jagged_value(jagged({{1, 2}, {3}}))),
            "error: Could not determine the depth of the jagged array.");
  EXPECT_EQ(rows(RowsShape::OneDim, false, S("s")),
            "error: Could not convert value from string to Tensor");
}

TEST(ArrayViews, IndicesAndNdenumerate) {
  auto indices = [](std::size_t axes, bool is_jagged, Value v) {
    return array_listed(
        eval_indices(typing::IndicesDict{array_spec(axes, is_jagged)}, std::move(v)));
  };
  // With two axes each entry is a tuple, in row-major order; with one axis it is a plain number.
  // An axis of length 0 leaves no entries at all, whatever the other axis holds.
  EXPECT_EQ(indices(2, false, tensor_value(counting({2, 2}))), "[4,] (0, 0) (0, 1) (1, 0) (1, 1)");
  EXPECT_EQ(indices(1, false, tensor_value(counting({3}))), "[3,] 0 1 2");
  EXPECT_EQ(indices(2, false, tensor_value(counting({0, 4}))), "[0,]");
  // The empty middle row adds nothing, so (2, 0) follows (0, 1) directly and the row numbers keep
  // their gap.
  EXPECT_EQ(indices(2, true, jagged_value(jagged({{1, 2}, {}, {3}}))), "[3,] (0, 0) (0, 1) (2, 0)");

  auto numbered = eval_ndenumerate(typing::NDEnumerateDict{array_spec(1, false)},
                                   tensor_value(containers::from_vec<Value>({I(10), I(20)})));
  // The index is a tuple even for one axis, unlike in the index listing above. The result keeps
  // the form of its operand: a tensor here, a jagged array below.
  EXPECT_EQ(array_listed(numbered->as<Tensor>().array), "[2,] ((0), 10) ((1), 20)");
  auto leaves = eval_ndenumerate(typing::NDEnumerateDict{array_spec(2, true)},
                                 jagged_value(jagged({{7}, {8, 9}})));
  // Row 1, position 1 of {{7}, {8, 9}} is 9, paired with the path that leads to it.
  const std::uint64_t path[] = {1, 1};
  EXPECT_EQ(text(leaves->as<JaggedArray>().array.element_at(path)), "((1, 1), 9)");
}

TEST(ArrayViews, PairingFunctionArraysChecksShapes) {
  auto functions = [](containers::Dims shape) {
    // The variable number repeats the first index only, so the pair read at {1, 2} must carry 1.
    return containers::DelayedArray<FunctionRepr>(
        std::move(shape), containers::array_producer<FunctionRepr>(
                              [](containers::Index i) { return FunctionRepr::dec_var(i[0]); }));
  };
  auto paired = pair_function_arrays(functions({2, 3}), functions({2, 3}));
  ASSERT_TRUE(paired.has_value());
  EXPECT_EQ(paired->len(), 6u);
  const std::size_t at[] = {1, 2};
  EXPECT_EQ(paired->at(at).second.dec_var_id(), 1u);
  EXPECT_FALSE(pair_function_arrays(functions({2, 3}), functions({3, 2})).has_value());
  // Six elements on each side do not suffice: pairing needs identical axes and gives no value
  // otherwise.
  EXPECT_FALSE(pair_function_arrays(functions({6}), functions({2, 3})).has_value());
}

}  // namespace
}  // namespace bq::values
