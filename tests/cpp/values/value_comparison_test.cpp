/*
 * Compares scalars, arrays, streams, dictionaries and category labels, each row of one table
 * expecting true, false or an exact error message. A static comparison case selects how the
 * operands are walked, and its nested scalar case decides each pair of elements. A container
 * comparison gives a single boolean that holds when each compared pair holds, so operands with
 * nothing to compare give true.
 */
#include "values/value_comparison.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "values/value_builders.h"

namespace bq::values {
namespace {

using namespace test;  // NOLINT(google-build-using-namespace)
using ast::ComparisonOp;
using ComparisonCase = typing::StaticComparisonCase;

// The inner case shared by the container cases below; it is what finally compares two single
// values.
ast::Rc<ComparisonCase> scalar_case() {
  return ast::Rc<ComparisonCase>::make(ComparisonCase::Scalar{});
}
typing::TensorLikeSpec spec() { return tensor_dict_spec(); }
typing::LocatedTypeCell natural() { return natural_located(); }

// Keeps a comparison that is false apart from one that could not be made.
std::string outcome(const EvalResult<bool>& r) {
  if (!r) return "error: " + message(r.error());
  return *r ? "true" : "false";
}

TEST(CompareValues, ScalarsArraysStreamsAndDictionaries) {
  struct Row {
    std::string name;
    ComparisonCase comparison;
    ComparisonOp op;
    Value lhs;
    Value rhs;
    std::string expected;
  };
  const ComparisonCase scalar = ComparisonCase::Scalar{};
  // The scalar is compared with the elements in order, stopping at the first that settles the
  // answer. Against 0 <=, the elements -1, "x", 4 give false before the string is looked at, while
  // 1, "x", -4 reach the string first and give its conversion error. A shape of [2, 0] has no
  // elements, so even 0 > holds.
  const ComparisonCase scalar_tensor = ComparisonCase::ScalarTensorLike{scalar_case(), spec()};
  // A jagged array contradicts the tensor that typing promised, so it is reported as an internal
  // error, although this one is empty and would otherwise hold trivially. A dict in a tensor's
  // place is treated alike.
  const ComparisonCase tensor_scalar = ComparisonCase::TensorLikeScalar{spec(), scalar_case()};
  // Shapes are checked before elements: zeros of shape [2, 3] and [3, 2] under < give the mismatch
  // error, where comparing 0 < 0 would have given false.
  const ComparisonCase same_shape = ComparisonCase::SameShapeTensorLike{spec(), scalar_case()};
  // An empty stream holds against any scalar, here with > 5. Items must convert to constants, so a
  // tuple in the stream is an error.
  const ComparisonCase stream_scalar = ComparisonCase::StreamVsScalar{scalar_case()};
  // Compares the dictionary's values and ignores its keys: {a: 1, b: 5} <= 3 is false because of
  // 5. A value that is itself an array is refused, even with one element.
  const ComparisonCase dict_scalar =
      ComparisonCase::TotalDictVsScalar{natural(), natural(), scalar_case()};
  // The mirrored case keeps the scalar on the left: 0 < 1 and 0 < 5, so the row is true.
  const ComparisonCase scalar_dict =
      ComparisonCase::ScalarVsTotalDict{natural(), natural(), scalar_case()};
  // Follows the keys of the left operand. A key found only on the right is ignored, so b: 0 does
  // no harm once 1 < 2 holds for a. A left key that the right lacks, such as c, is an internal
  // error, and an empty left operand holds whatever the right contains.
  const ComparisonCase dicts =
      ComparisonCase::TotalDictVsTotalDict{natural(), natural(), scalar_case()};
  // Labels take their operator from the case, not from the argument: the rows pass < and still get
  // equality or its negation. Labels of different kinds, the string "1" and the integer 1, are
  // simply unequal, with no conversion error.
  const ComparisonCase label_eq = ComparisonCase::CategoryLabel{ast::EqualityOp::Eql, {}};
  const ComparisonCase label_neq = ComparisonCase::CategoryLabel{ast::EqualityOp::Neq, {}};
  // In the scalar rows integers and floats compare by numeric value, so 1 equals 1.0 and 2 <= 2.5.
  // Booleans are not numbers here, and when both operands are unusable the left one is reported.
  const std::vector<Row> rows = {
      {"integer and float equal", scalar, ComparisonOp::Eql, I(1), F(1.0), "true"},
      {"integer and float not less", scalar, ComparisonOp::Lt, I(1), F(1.0), "false"},
      {"2 <= 2.5", scalar, ComparisonOp::Leq, I(2), F(2.5), "true"},
      {"boolean operand", scalar, ComparisonOp::Eql, bool_value(true), I(1),
       "error: Could not convert value from boolean to Constant"},
      {"left error first", scalar, ComparisonOp::Eql, S("a"), bool_value(true),
       "error: Could not convert value from string to Constant"},
      {"0 <= every element", scalar_tensor, ComparisonOp::Leq, I(0),
       tensor({2, 2}, {I(1), I(2), I(3), I(4)}), "true"},
      {"a failing element", scalar_tensor, ComparisonOp::Leq, I(0),
       tensor({2, 2}, {I(1), I(2), I(-1), I(4)}), "false"},
      {"stops before a bad element", scalar_tensor, ComparisonOp::Leq, I(0),
       tensor({3}, {I(-1), S("x"), I(4)}), "false"},
      {"bad element before any failure", scalar_tensor, ComparisonOp::Leq, I(0),
       tensor({3}, {I(1), S("x"), I(-4)}),
       "error: Could not convert value from string to Constant"},
      {"empty axis holds", scalar_tensor, ComparisonOp::Gt, I(0), tensor({2, 0}, {}), "true"},
      {"jagged operand", tensor_scalar, ComparisonOp::Leq,
       jagged_value(containers::empty_jagged<Value>()), I(0),
       "error: Internal error: Inconsistent types! Operator accepts a tensor, but got jagged "
       "array."},
      {"dict operand", scalar_tensor, ComparisonOp::Leq, I(0), dict({}),
       "error: Internal error: Inconsistent types! Operator accepts a tensor, but got dict."},
      {"same shape holds", same_shape, ComparisonOp::Lt, ints({1, 2}), ints({2, 3}), "true"},
      {"same shape fails", same_shape, ComparisonOp::Lt, ints({1, 3}), ints({2, 3}), "false"},
      {"shapes differ", same_shape, ComparisonOp::Lt, tensor({2, 3}, std::vector<Value>(6, I(0))),
       tensor({3, 2}, std::vector<Value>(6, I(0))),
       "error: Array shape mismatch between `[2, 3]` and `[3, 2]`."},
      {"empty stream", stream_scalar, ComparisonOp::Gt, stream_of({}), I(5), "true"},
      {"stream of tuples", stream_scalar, ComparisonOp::Gt, stream_of({tuple_value({})}), I(5),
       "error: Could not convert value from tuple to Constant"},
      {"dict <= 3", dict_scalar, ComparisonOp::Leq, dict({{key("a"), I(1)}, {key("b"), I(5)}}),
       I(3), "false"},
      {"0 < dict", scalar_dict, ComparisonOp::Lt, I(0), dict({{key("a"), I(1)}, {key("b"), I(5)}}),
       "true"},
      {"dict of arrays", dict_scalar, ComparisonOp::Leq, dict({{key("a"), ints({1})}}), I(3),
       "error: Could not convert value from non-scalar tensor to scalar"},
      {"keys of B beyond A", dicts, ComparisonOp::Lt, dict({{key("a"), I(1)}}),
       dict({{key("a"), I(2)}, {key("b"), I(0)}}), "true"},
      {"key missing in B", dicts, ComparisonOp::Lt, dict({{key("a"), I(1)}, {key("c"), I(1)}}),
       dict({{key("a"), I(2)}}), "error: Internal error: Key mismatch in dictionary comparison."},
      {"empty A", dicts, ComparisonOp::Lt, dict({}), dict({{key("a"), I(2)}}), "true"},
      {"labels equal", label_eq, ComparisonOp::Lt, S("a"), S("a"), "true"},
      {"labels not unequal", label_neq, ComparisonOp::Lt, S("a"), S("a"), "false"},
      {"labels of other kinds", label_eq, ComparisonOp::Eql, S("1"), I(1), "false"},
  };
  // Many rows expect the same word, so the row's name is added to a failure to tell them apart.
  for (const Row& row : rows)
    EXPECT_EQ(outcome(compare_values(row.comparison, row.op, row.lhs, row.rhs)), row.expected)
        << row.name;
}

}  // namespace
}  // namespace bq::values
