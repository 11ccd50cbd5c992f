/*
 * Folds binary, comparison and unary operators over evaluated values and compares the debug text
 * of the results with exact strings. A typing dictionary passed beside the operands says which
 * shape of operand to expect, and its nested scalar case is applied to the elements. Container
 * results are delayed: shapes are checked when the operator runs, but an element is computed when
 * it is read, so a bad element shows up as an error value inside a successful result. Operands
 * that are not yet known leave a stuck neutral term instead of a number.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/debug_writer.h"
#include "values/value_binary.h"
#include "values/value_builders.h"
#include "values/value_debug.h"
#include "values/value_unary.h"

namespace bq::values {
namespace {

using namespace test;  // NOLINT(google-build-using-namespace)
using ast::BinaryNumericOp;
using ast::UnaryNumericOp;
using Case = typing::BinaryNumericDict;

// Puts success and failure into one string, so a table row can expect either a value or an "error:
// " text in the same column.
std::string result_text(const EvalResult<Value>& r) {
  if (!r) return "error: " + message(r.error());
  return value_debug_text(*r);
}
// Reading the element is what makes the delayed array compute it. The result is dereferenced
// unchecked, so it must hold a successful tensor.
std::string element(const EvalResult<Value>& r, std::vector<std::size_t> index) {
  return value_debug_text(*r->as<Tensor>().array.get(index));
}

ast::Rc<Case> scalar() { return ast::Rc<Case>::make(Case::Scalar{}); }
Case tensor_vs_scalar() { return Case::TensorLikeVsScalar{tensor_dict_spec(), scalar()}; }

TEST(BinaryOnValues, ScalarsFoldIntoFunctions) {
  struct Row {
    BinaryNumericOp op;
    Value lhs;
    Value rhs;
    std::string expected;
  };
  // Integer division yields a float (7 / 2 is 3.5) and 1 / 0 folds to infinity. Integer results
  // beyond 64 bits move to floats instead of wrapping: 9223372036854775807 + 1 and 2 to the power
  // 64 both do. A tensor with no axes counts as its single element, while ints({1}) has one axis
  // and is refused even though it holds just one element.
  const std::vector<Row> rows = {
      {BinaryNumericOp::Add, I(2), I(3), "Function(Constant(Integer(5)))"},
      {BinaryNumericOp::Mul, F(2.5), I(2), "Function(Constant(Float(5.0)))"},
      {BinaryNumericOp::Div, I(7), I(2), "Function(Constant(Float(3.5)))"},
      {BinaryNumericOp::Div, I(1), I(0), "Function(Constant(Float(inf)))"},
      {BinaryNumericOp::Add, I(9223372036854775807), I(1),
       "Function(Constant(Float(9.223372036854776e18)))"},
      {BinaryNumericOp::Pow, I(2), I(64), "Function(Constant(Float(1.8446744073709552e19)))"},
      {BinaryNumericOp::Add, tensor({}, {I(1)}), I(1), "Function(Constant(Integer(2)))"},
      {BinaryNumericOp::Add, ints({1}), I(1),
       "error: Could not convert value from non-scalar tensor to ommx function"},
      {BinaryNumericOp::Add, S("a"), I(1),
       "error: Could not convert value from string to Function"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(result_text(combine_values_e(row.op, row.lhs, row.rhs)), row.expected);
  // 0 / 0 has no value to fold to, so the division stays as a symbolic node. The test looks for
  // the start of that node and leaves its operands' text open.
  EXPECT_NE(
      result_text(combine_values_e(BinaryNumericOp::Div, I(0), I(0))).find("NonAssocBinary(Div"),
      std::string::npos);
}

TEST(BinaryOnValues, ContainersCombineLazilyElementByElement) {
  // Six ones plus 1: the result keeps the shape [2, 3], and the last element reads as 1 + 1 = 2.
  const EvalResult<Value> sum = evaluate_binary_on_values(
      tensor_vs_scalar(), BinaryNumericOp::Add, tensor({2, 3}, std::vector<Value>(6, I(1))), I(1));
  ASSERT_TRUE(sum);
  EXPECT_EQ(sum->as<Tensor>().array.shape(), (containers::Dims{2, 3}));
  EXPECT_EQ(element(sum, {1, 2}), "Function(Constant(Integer(2)))");

  // The string cannot be converted, yet the operator as a whole succeeds. The conversion error is
  // held in element 0 and appears once that element is read.
  const EvalResult<Value> strings = evaluate_binary_on_values(
      tensor_vs_scalar(), BinaryNumericOp::Add, tensor({1}, {S("a")}), I(1));
  ASSERT_TRUE(strings);
  EXPECT_EQ(element(strings, {0}),
            "Error(ErrorValue(WithCallStack { error: ConversionError(CouldNotConvertValue { from: "
            "\"string\", to: \"Function\" }), call_stack: CallStack([]) }))");

  // Both operands hold six elements, so equal counts are not enough: the axes must match. Unlike a
  // bad element, this mismatch fails the operator itself, before any element is read.
  const Case zip = Case::TensorLikeVsTensorLike{tensor_only_spec(), scalar()};
  EXPECT_EQ(result_text(evaluate_binary_on_values(zip, BinaryNumericOp::Add,
                                                  tensor({2, 3}, std::vector<Value>(6, I(0))),
                                                  tensor({3, 2}, std::vector<Value>(6, I(0))))),
            "error: Array shape mismatch between `[2, 3]` and `[3, 2]`.");
  EXPECT_EQ(
      element(evaluate_binary_on_values(zip, BinaryNumericOp::Sub, ints({5, 7}), ints({1, 2})),
              {1}),
      "Function(Constant(Integer(5)))");

  // Here the left operand has keys a and b and the right has only a. The expected key count is 2,
  // the left operand's own, while contains answers true just for the shared key. Reading a gives 1
  // + 10 = 11, and reading b yields an invalid-key error value.
  const Case dicts = Case::TotalDictVsTotalDict{natural_located(), natural_located(), scalar()};
  const EvalResult<Value> merged = evaluate_binary_on_values(
      dicts, BinaryNumericOp::Add, dict({{key("a"), I(1)}, {key("b"), I(2)}}),
      dict({{key("a"), I(10)}}));
  ASSERT_TRUE(merged);
  const auto& d = merged->as<Dict>().dict;
  EXPECT_EQ(d.keys.len(), 2u);
  EXPECT_TRUE(d.contains(key("a")));
  EXPECT_FALSE(d.contains(key("b")));
  EXPECT_EQ(value_debug_text(d.get(key("a"))), "Function(Constant(Integer(11)))");
  EXPECT_EQ(value_debug_text(d.get(key("b"))),
            "Error(ErrorValue(WithCallStack { error: InvalidDictKey { value: String(\"b\") }, "
            "call_stack: CallStack([]) }))");
}

TEST(BinaryOnValues, NeutralOperandsStayStuck) {
  const EvalResult<Value> left = combine_values_e(BinaryNumericOp::Add, unknown(), I(1));
  ASSERT_TRUE(left);
  EXPECT_EQ(value_kind_name(*left), "arithmetic function");
  // A reference into the term owned by the result above, which therefore has to stay alive while
  // the operands are inspected.
  const auto& pair = std::get<NeutralTerm::BinaryNumeric>(left->as<Neutral>().term->node).operands;
  ASSERT_TRUE(std::holds_alternative<NeutralPair::NeutralLeft>(pair.node));
  // The known operand is stored already converted to a function, not as the constant that was
  // passed in.
  EXPECT_TRUE(std::get<NeutralPair::NeutralLeft>(pair.node).right.is<Function>());
  const EvalResult<Value> stuck_right = combine_values_e(BinaryNumericOp::Add, I(1), unknown());
  ASSERT_TRUE(stuck_right);
  const auto& right =
      std::get<NeutralTerm::BinaryNumeric>(stuck_right->as<Neutral>().term->node).operands;
  EXPECT_TRUE(std::holds_alternative<NeutralPair::NeutralRight>(right.node));
  // The known side is converted even when the other side is stuck, so a string is refused at once
  // rather than hidden in a neutral term.
  EXPECT_EQ(result_text(combine_values_e(BinaryNumericOp::Add, unknown(), S("a"))),
            "error: Could not convert value from string to Function");
}

// The static dictionary demands an answer and gives a boolean; the dynamic one keeps the
// comparison as a value with both sides as functions.
TEST(CombineValues, ComparisonsAreDecidedOrKept) {
  const typing::ComparisonDict decided =
      typing::ComparisonDict::Static{typing::StaticComparisonCase::Scalar{}};
  const typing::ComparisonDict kept =
      typing::ComparisonDict::Dynamic{typing::DynamicComparisonCase::Scalar{natural_type()}};
  EXPECT_EQ(result_text(combine_values(ast::ComparisonOp::Lt, I(1), I(2), decided)), "Bool(true)");
  EXPECT_EQ(result_text(combine_values(ast::ComparisonOp::Leq,
                                       function_value(FunctionRepr::dec_var(0)), I(2), kept)),
            "Comparison(Function(DecVar(DecisionVarId(0))) <= Constant(Integer(2)))");
  // An error on the right wins over a neutral left operand: the result is the error, not a stuck
  // comparison.
  EXPECT_EQ(result_text(combine_values(ast::ComparisonOp::Eql, unknown(), failing("bad"), kept)),
            "error: Internal error: bad.");
  // Unlike the addition of an unknown and a string, this comparison is not refused; it stays stuck
  // with the string inside.
  const EvalResult<Value> stuck = combine_values(ast::ComparisonOp::Eql, unknown(), S("a"), kept);
  ASSERT_TRUE(stuck);
  EXPECT_EQ(value_kind_name(*stuck), "comparison");
}

TEST(UnaryOnValues, ScalarsFoldAndContainersMapLazily) {
  const typing::UnaryNumericDict on_scalar = typing::UnaryNumericDict::Scalar{};
  struct Row {
    UnaryNumericOp op;
    Value operand;
    std::string expected;
  };
  // Sqrt of 4 folds to the float 2.0, but sqrt of -4 has no real result and remains a symbolic
  // node. Floor turns the float 2.7 into the integer 2.
  const std::vector<Row> rows = {
      {UnaryNumericOp::Neg, I(3), "Function(Constant(Integer(-3)))"},
      {UnaryNumericOp::Sqrt, I(4), "Function(Constant(Float(2.0)))"},
      {UnaryNumericOp::Sqrt, I(-4), "Function(Unary(Sqrt, Constant(Integer(-4))))"},
      {UnaryNumericOp::Floor, F(2.7), "Function(Constant(Integer(2)))"},
      {UnaryNumericOp::Abs, S("a"), "error: Could not convert value from string to Function"},
  };
  for (const Row& row : rows)
    EXPECT_EQ(result_text(evaluate_unary_on_value(on_scalar, row.op, row.operand)), row.expected);

  const typing::UnaryNumericDict on_tensor = typing::UnaryNumericDict::Tensor{
      tensor_only_spec(), ast::Rc<typing::UnaryNumericDict>::make(on_scalar)};
  // Counts calls of the producer below, which holds it by reference, to show when elements are
  // really computed.
  int reads = 0;
  const Value counted = tensor_value(containers::DelayedArray<Value>(
      containers::Dims{2, 2}, containers::array_producer<Value>([&reads](containers::Index) {
        ++reads;
        return I(-2);
      })));
  const EvalResult<Value> abs = evaluate_unary_on_value(on_tensor, UnaryNumericOp::Abs, counted);
  ASSERT_TRUE(abs);
  // Applying the operator must not touch the elements; the read that follows forces one of them,
  // giving 2 from -2.
  EXPECT_EQ(reads, 0);
  EXPECT_EQ(element(abs, {1, 1}), "Function(Constant(Integer(2)))");
  // The dictionary promises a tensor, so a jagged array fails straight away, while an unknown
  // operand is accepted and stays stuck.
  EXPECT_EQ(result_text(evaluate_unary_on_value(on_tensor, UnaryNumericOp::Abs,
                                                jagged_value(containers::empty_jagged<Value>()))),
            "error: Could not convert value from jagged array to Tensor");
  EXPECT_EQ(value_kind_name(*evaluate_unary_on_value(on_tensor, UnaryNumericOp::Abs, unknown())),
            "<neutral unary numeric op>");
}

}  // namespace
}  // namespace bq::values
