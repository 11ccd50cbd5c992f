/*
 * Tests folds with sum, product, min and max over streams, tensors and jagged arrays, and the
 * evaluation of integer ranges. Small builders make the fold dictionaries, which say how the
 * operand is read and whether its elements are numbers or arrays of numbers. Results are compared
 * as text in which a failure starts with "error: ", so good and failing cases can share one table.
 * Decision variables stand in for operands that cannot be computed to a number.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "value_test_helpers.h"
#include "values/value_folds.h"
#include "values/value_ranges.h"
#include "values/value_streams.h"

namespace bq::values {
namespace {

using namespace test;
using ast::OverloadedFoldOp;

// The id reappears in the expected texts, so id 3 prints as DecVar(DecisionVarId(3)). It is no
// constant, which stops constant folding at the step where it appears.
Value dec_var_value(std::uint64_t id) { return function_value(FunctionRepr::dec_var(id)); }

// The dictionary decides which operands are accepted: the default takes streams, while
// natural_dict() also lets an integer stand for a set. The scalar monoid means that the elements
// are combined directly as numbers.
typing::NumericFoldDict set_fold(ast::ToStreamDict dict = stream_dict()) {
  return typing::NumericFoldDict{std::move(dict), typing::MonoidDict::Scalar{}};
}
typing::TensorFoldDict full_fold(ast::ToStreamDict array_dict = tensor_dict()) {
  // The dictionary must hold the TensorLike alternative, as those of tensor_dict() and
  // jagged_dict() do; std::get throws std::bad_variant_access for another one.
  const auto& spec = std::get<ast::ToStreamDict::TensorLike>(array_dict.node).spec;
  return typing::TensorFoldDict::Full{
      typing::FullTensorFoldDict{typing::MonoidDict::Scalar{}, spec}};
}
// The axes listed are the ones folded away. On a 2 by 3 array, partial_fold({1}) leaves shape {2}
// with one result per row.
typing::TensorFoldDict partial_fold(std::vector<std::uint64_t> axes) {
  const ast::ToStreamDict dict = tensor_dict();
  const auto& spec = std::get<ast::ToStreamDict::TensorLike>(dict.node).spec;
  // A partial fold takes a tensor spec, so that alternative is unwrapped from the general spec
  // here; std::get throws if the spec holds something else.
  return typing::TensorFoldDict::Partial{typing::PartialTensorFoldDict{
      typing::MonoidDict::Scalar{}, std::move(axes),
      typing::TensorOnlySpec{std::get<ast::TensorSpec<ast::TypedPhase>>(spec.node)}}};
}

TEST(ValueFolds, NumericFoldsOfStreams) {
  struct Case {
    OverloadedFoldOp op;
    std::vector<Value> items;
    // Text of the folded value, or "error: " followed by the message.
    std::string result;
  };
  // Sum and product have a neutral element to return for no items, 0 and 1, while min and max have
  // none and fail. A lone text item is rejected too, although there is nothing to combine it with.
  // When several items are bad, the first in stream order decides the error: after 2, the failing
  // item is reported and not the text behind it.
  const std::vector<Case> cases = {
      {OverloadedFoldOp::Sum, {}, "Constant(Integer(0))"},
      {OverloadedFoldOp::Prod, {}, "Constant(Integer(1))"},
      {OverloadedFoldOp::Min, {}, "error: `min` requires a non-empty collection."},
      {OverloadedFoldOp::Max, {}, "error: `max` requires a non-empty collection."},
      {OverloadedFoldOp::Min,
       {S("a")},
       "error: Could not convert value from string to arithmetic function"},
      {OverloadedFoldOp::Sum,
       {I(2), S("a")},
       "error: Could not convert value from string to arithmetic function"},
      {OverloadedFoldOp::Sum, {I(2), failing(), S("a")}, "error: Internal error: boom."},
      // Constants fold only while both operands of a step are constants.
      {OverloadedFoldOp::Sum,
       {I(2), I(3), dec_var_value(0)},
       "AssocOp(Add, [Constant(Integer(5)), DecVar(DecisionVarId(0))])"},
      {OverloadedFoldOp::Sum,
       {I(2), dec_var_value(0), I(3)},
       "AssocOp(Add, [Constant(Integer(2)), DecVar(DecisionVarId(0)), Constant(Integer(3))])"},
      {OverloadedFoldOp::Min, {I(3), I(1), I(2)}, "Constant(Integer(1))"},
      {OverloadedFoldOp::Min,
       {I(1), dec_var_value(0)},
       "AssocOp(Min, [Constant(Integer(1)), DecVar(DecisionVarId(0))])"},
      {OverloadedFoldOp::Sum,
       {I(9223372036854775807), I(1)},
       "Constant(Float(9.223372036854776e18))"},
      {OverloadedFoldOp::Prod, {I(2), F(1.5)}, "Constant(Float(3.0))"},
  };
  // Steps run from left to right. In {2, 3, variable} the numbers become 5 before the variable
  // arrives; in {2, variable, 3} the 3 meets an expression and stays a separate operand. An
  // integer sum beyond the 64-bit range turns into a float: 9223372036854775807 + 1 gives
  // 9.223372036854776e18 and does not wrap around.
  for (const Case& c : cases)
    EXPECT_EQ(text(eval_op_monoid_reduce(set_fold(), c.op, stream_of(c.items))), c.result)
        << static_cast<int>(c.op);
}

TEST(ValueFolds, NumericFoldReadsItsOperandAsASetFirst) {
  // As a set, 4 stands for 0, 1, 2, 3, whose sum is 6.
  EXPECT_EQ(text(eval_op_monoid_reduce(set_fold(natural_dict()), OverloadedFoldOp::Sum, I(4))),
            "Constant(Integer(6))");
  // The same operand is refused when the dictionary asks for a stream.
  EXPECT_EQ(text(eval_op_monoid_reduce(set_fold(), OverloadedFoldOp::Sum, I(4))),
            "error: Could not convert value from integer to Stream");
  // An operand that is still unknown leaves the fold stuck instead of failing, and text() shows it
  // as "numeric fold". The monoid of arrays plays no part in the result, as there are no elements
  // yet to reduce.
  auto neutral = eval_op_monoid_reduce(
      typing::NumericFoldDict{
          stream_dict(),
          typing::MonoidDict::TensorLike{
              std::get<ast::ToStreamDict::TensorLike>(tensor_dict().node).spec,
              ast::Rc<typing::MonoidDict>(typing::MonoidDict(typing::MonoidDict::Scalar{}))}},
      OverloadedFoldOp::Sum, unknown());
  EXPECT_EQ(text(neutral), "numeric fold");
}

// Monoids of arrays whose elements are numbers (tensors or jagged arrays, as `jagged` says).
typing::MonoidDict arrays_of_numbers(bool jagged = false) {
  const ast::ToStreamDict dict = jagged ? jagged_dict() : tensor_dict();
  // The monoid of the elements is itself a MonoidDict and sits behind ast::Rc, which allows the
  // nesting of an array level over a number level.
  return typing::MonoidDict::TensorLike{
      std::get<ast::ToStreamDict::TensorLike>(dict.node).spec,
      ast::Rc<typing::MonoidDict>(typing::MonoidDict(typing::MonoidDict::Scalar{}))};
}

Value vector(std::vector<Value> items) { return tensor_value(array(std::move(items))); }

// Each element array is reduced whole with the fold's operator, then the results combine.
TEST(ValueFolds, FoldsOfArraysReduceEachArrayWhole) {
  using enum OverloadedFoldOp;
  struct Case {
    std::string what;
    OverloadedFoldOp op;
    std::vector<Value> items;
    std::string result;
  };
  // Arrays in one stream may differ in length, because they are not paired element by element: {1,
  // 2} and {3} give 3 + 3 = 6. An empty vector adds 0 to a sum, but it makes a max fail even when
  // another vector has elements. The sum of decision variables expects one leading 0, since no
  // number stands next to it to absorb it.
  const std::vector<Case> cases = {
      {"sum of vectors", Sum, {vector({I(1), I(2)}), vector({I(3)})}, "Constant(Integer(6))"},
      {"prod of vectors", Prod, {vector({I(2), I(3)}), vector({I(4)})}, "Constant(Integer(24))"},
      {"min of vectors", Min, {vector({I(5), I(2)}), vector({I(3)})}, "Constant(Integer(2))"},
      {"max of vectors", Max, {vector({I(5), I(2)}), vector({F(7.5)})}, "Constant(Float(7.5))"},
      {"sum of no vectors", Sum, {}, "Constant(Integer(0))"},
      {"sum with an empty vector", Sum, {vector({}), vector({I(3)})}, "Constant(Integer(3))"},
      {"min of no vectors", Min, {}, "error: `min` requires a non-empty collection."},
      {"min with an empty vector",
       Max,
       {vector({I(1)}), vector({})},
       "error: `max` requires a non-empty collection."},
      {"sum of decision variables",
       Sum,
       {vector({dec_var_value(0), I(1)}), vector({dec_var_value(1)})},
       "AssocOp(Add, [Constant(Integer(0)), DecVar(DecisionVarId(0)), Constant(Integer(1)), "
       "DecVar(DecisionVarId(1))])"},
      {"an element that is no array",
       Sum,
       {vector({I(1)}), I(2)},
       "error: Could not convert value from integer to Tensor"},
      {"a bad element inside an array",
       Min,
       {vector({I(1), failing()})},
       "error: Internal error: boom."},
  };
  const typing::NumericFoldDict over_vectors{stream_dict(), arrays_of_numbers()};
  for (const Case& c : cases)
    EXPECT_EQ(text(eval_op_monoid_reduce(over_vectors, c.op, stream_of(c.items))), c.result)
        << c.what;

  auto rows =
      containers::jagged_from_rows<Value>({containers::jagged_from_values<Value>({I(1), I(2)}),
                                           containers::jagged_from_values<Value>({I(4)})});
  const typing::NumericFoldDict over_jagged{stream_dict(), arrays_of_numbers(true)};
  // The same jagged array is used for both items, so its own maximum, 4, is also the overall one.
  EXPECT_EQ(text(eval_op_monoid_reduce(over_jagged, Max,
                                       stream_of({jagged_value(*rows), jagged_value(*rows)}))),
            "Constant(Integer(4))");
  // The conversion of the operand comes first.
  EXPECT_EQ(text(eval_op_monoid_reduce(over_vectors, Sum, I(1))),
            "error: Could not convert value from integer to Stream");

  // A tensor of vectors, folded whole and along an axis.
  auto matrix_of_vectors = containers::DelayedArray<Value>(
      containers::Dims{2, 2}, containers::array_producer<Value>([](containers::Index i) {
        // The four vectors are {0, 100}, {1, 101}, {10, 110} and {11, 111}. Their first entries
        // add up to 22 and their second ones to 422, hence the whole sum of 444 and the minimum of
        // 0.
        const auto base = static_cast<std::int64_t>(10 * i[0] + i[1]);
        return vector({I(base), I(base + 100)});
      }));
  const ast::ToStreamDict tensors = tensor_dict();
  const auto& spec = std::get<ast::ToStreamDict::TensorLike>(tensors.node).spec;
  const typing::TensorFoldDict whole =
      typing::TensorFoldDict::Full{typing::FullTensorFoldDict{arrays_of_numbers(), spec}};
  EXPECT_EQ(text(eval_op_monoid_fold(whole, Sum, tensor_value(matrix_of_vectors))),
            "Constant(Integer(444))");
  EXPECT_EQ(text(eval_op_monoid_fold(whole, Min, tensor_value(matrix_of_vectors))),
            "Constant(Integer(0))");
  const typing::TensorFoldDict along_rows =
      typing::TensorFoldDict::Partial{typing::PartialTensorFoldDict{
          arrays_of_numbers(),
          {0},
          typing::TensorOnlySpec{std::get<ast::TensorSpec<ast::TypedPhase>>(spec.node)}}};
  auto maxima = eval_op_monoid_fold(along_rows, Max, tensor_value(matrix_of_vectors));
  // Stops the test on a failed fold, because the next line reads through the result.
  ASSERT_TRUE(maxima.has_value());
  const auto& by_column = maxima->as<Tensor>().array;
  const std::size_t second[] = {1};
  // Folding axis 0 leaves one result per column. Column 1 holds {1, 101} and {11, 111}, whose
  // maximum is 111.
  EXPECT_EQ(text(by_column.at(second)), "Constant(Integer(111))");
}

TEST(ValueFolds, FullFoldsOfArrays) {
  EXPECT_EQ(text(eval_op_monoid_fold(full_fold(), OverloadedFoldOp::Sum,
                                     tensor_value(array({I(1), dec_var_value(3)})))),
            "AssocOp(Add, [Constant(Integer(1)), DecVar(DecisionVarId(3))])");
  EXPECT_EQ(text(eval_op_monoid_fold(full_fold(), OverloadedFoldOp::Max,
                                     tensor_value(array({I(1), I(3), I(2)})))),
            "Constant(Integer(3))");
  EXPECT_EQ(text(eval_op_monoid_fold(full_fold(), OverloadedFoldOp::Sum,
                                     tensor_value(array({I(1), failing(), I(2)})))),
            "error: Internal error: boom.");
  // Shape {3, 0} has no elements although its first dimension is not zero, so a fold has to go by
  // the total size.
  auto empty = containers::DelayedArray<Value>(
      containers::Dims{3, 0},
      containers::array_producer<Value>([](containers::Index) { return I(0); }));
  EXPECT_EQ(text(eval_op_monoid_fold(full_fold(), OverloadedFoldOp::Min, tensor_value(empty))),
            "error: `min` requires a non-empty collection.");
  EXPECT_EQ(text(eval_op_monoid_fold(full_fold(), OverloadedFoldOp::Sum, tensor_value(empty))),
            "Constant(Integer(0))");
  // With no dimensions there is exactly one element, and the fold returns it as it is, with no
  // AssocOp around it.
  auto scalar = containers::DelayedArray<Value>(
      containers::Dims{},
      containers::array_producer<Value>([](containers::Index) { return dec_var_value(1); }));
  EXPECT_EQ(text(eval_op_monoid_fold(full_fold(), OverloadedFoldOp::Min, tensor_value(scalar))),
            "DecVar(DecisionVarId(1))");
  EXPECT_EQ(text(eval_op_monoid_fold(full_fold(), OverloadedFoldOp::Sum, S("s"))),
            "error: Could not convert value from string to Tensor");

  // The empty middle row leaves the product unchanged: 1 * 2 * 4 = 8.
  auto rows = containers::jagged_from_rows<Value>(
      {containers::jagged_from_values<Value>({I(1), I(2)}),
       containers::jagged_from_values<Value>({}), containers::jagged_from_values<Value>({I(4)})});
  EXPECT_EQ(text(eval_op_monoid_fold(full_fold(jagged_dict()), OverloadedFoldOp::Prod,
                                     jagged_value(*rows))),
            "Constant(Integer(8))");
  EXPECT_EQ(text(eval_op_monoid_fold(full_fold(jagged_dict()), OverloadedFoldOp::Max,
                                     jagged_value(containers::empty_jagged<Value>()))),
            "error: `max` requires a non-empty collection.");
  EXPECT_EQ(text(eval_op_monoid_fold(full_fold(), OverloadedFoldOp::Sum, unknown())),
            "tensor fold");
}

TEST(ValueFolds, PartialFoldsAreLazyAndKeepErrorsInTheirElements) {
  int reads = 0;
  auto counted = containers::DelayedArray<Value>(
      containers::Dims{2, 3}, containers::array_producer<Value>([&reads](containers::Index i) {
        // Counts element reads, so the test can tell whether folding has touched the array. The
        // rows are 0, 1, 2 and 10, failing, 12.
        ++reads;
        if (i[0] == 1 && i[1] == 1) return failing();
        return I(static_cast<std::int64_t>(10 * i[0] + i[1]));
      }));
  auto folded =
      eval_op_monoid_fold(partial_fold({1}), OverloadedFoldOp::Sum, tensor_value(counted));
  ASSERT_TRUE(folded.has_value());
  // Building the folded tensor reads nothing; elements are read when a result is indexed below.
  EXPECT_EQ(reads, 0);
  const auto& result = (*folded).as<Tensor>().array;
  EXPECT_EQ(result.shape(), (containers::Dims{2}));
  const std::size_t first[] = {0};
  const std::size_t second[] = {1};
  EXPECT_EQ(text(result.at(first)), "Constant(Integer(3))");
  // Row 0 still gives 0 + 1 + 2 = 3, since the failing element spoils just the results that depend
  // on it.
  EXPECT_EQ(text(result.at(second)), "error: Internal error: boom.");

  auto by_rows =
      eval_op_monoid_fold(partial_fold({0}), OverloadedFoldOp::Max, tensor_value(counted));
  const auto& maxima = (*by_rows).as<Tensor>().array;
  // Folding axis 0 pairs the rows: column 0 gives max(0, 10) = 10, and column 1 contains the
  // failing element.
  EXPECT_EQ(text(maxima.at(first)), "Constant(Integer(10))");
  EXPECT_EQ(text(maxima.at(second)), "error: Internal error: boom.");

  // The folded axis has length 3, yet min fails at once because the array as a whole is empty. A
  // lazy result of shape {0} would have no element to carry the error.
  auto empty = containers::DelayedArray<Value>(
      containers::Dims{3, 0},
      containers::array_producer<Value>([](containers::Index) { return I(0); }));
  EXPECT_EQ(
      text(eval_op_monoid_fold(partial_fold({0}), OverloadedFoldOp::Min, tensor_value(empty))),
      "error: `min` requires a non-empty collection.");
}

TEST(ValueRanges, RangesOfIntegers) {
  struct Case {
    Value start, stop, step;
    std::string items;
  };
  // The stop is excluded, a negative step counts down, and a stop on the wrong side gives no
  // items. Whole floats pass as integers, while 2.5 does not. Near the 64-bit limit the range must
  // end without computing 9223372036854775805 + 5, which would overflow. The last case has both a
  // failing stop and a zero step, and the failing stop is the one reported.
  const std::vector<Case> cases = {
      {I(0), I(5), I(2), "0, 2, 4"},
      {I(5), I(0), I(-2), "5, 3, 1"},
      {I(3), I(3), I(1), ""},
      {I(5), I(0), I(1), ""},
      {F(0.0), F(3.0), F(1.0), "0, 1, 2"},
      {I(9223372036854775805), I(9223372036854775807), I(5), "9223372036854775805"},
      {I(0), I(5), I(0), "error: The step of a range cannot be zero."},
      {I(0), F(2.5), I(1), "error: Could not convert value from floating point number 2.5 to i64"},
      {bool_value(true), I(2), I(1), "error: Could not convert value from boolean to Constant"},
      {I(0), failing(), I(0), "error: Internal error: boom."},
  };
  for (const Case& c : cases) {
    auto r = evaluate_range(c.start, c.stop, c.step);
    std::string got;
    if (!r) {
      got = "error: " + message(r.error());
    } else {
      // Reads the stream to its end. An empty range leaves the text empty, which cannot be
      // confused with an error because of the prefix.
      auto items = *stream_iter(*(*r).as<Stream>().form);
      while (auto item = items->next()) got += (got.empty() ? "" : ", ") + text(*item);
    }
    EXPECT_EQ(got, c.items) << text(c.start) << " " << text(c.stop) << " " << text(c.step);
  }
}

}  // namespace
}  // namespace bq::values
