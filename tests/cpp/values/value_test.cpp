/*
 * Checks the kind and the display text of values made by a range of builders, that a copied
 * function value owns its own representation, and that a lambda can be called like a function. The
 * tests share no state, so they can run in any order.
 */
#include "diagnostics/records/compiler_error.h"
#include "values/value.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace bq::values {
namespace {

// The kind alone does not settle the text. Integer and float are both Kind::Constant, and a
// neutral value is named by its term: Var{3} reads "quoted var(3)", Rows reads "tensor" and Unique
// reads "stream".
TEST(Value, KindTextsFollowTheKindOrder) {
  struct Case {
    Value value;
    Value::Kind kind;
    std::string text;
  };
  const Value one = integer_value(1);
  std::vector<Case> cases = {
      {integer_value(3), Value::Kind::Constant, "integer"},
      {float_value(0.5), Value::Kind::Constant, "float"},
      {bool_value(true), Value::Kind::Bool, "boolean"},
      {make_lam([](Value v) { return v; }), Value::Kind::Lam, "lambda"},
      {string_value("a"), Value::Kind::String, "string"},
      {tuple_value({}), Value::Kind::Tuple, "tuple"},
      {comparison_value(ast::ComparisonOp::Leq, one, one), Value::Kind::Comparison, "comparison"},
      {function_value(FunctionRepr::dec_var(0)), Value::Kind::Function,
       "function of decision variable"},
      {slice_value(one, std::nullopt, std::nullopt), Value::Kind::Slice, "slice"},
      {stream_value(StreamForm{StreamForm::Range{0, 3}}), Value::Kind::Stream, "stream"},
      {option_value(std::nullopt), Value::Kind::Option, "option"},
      {neutral_value(NeutralTerm{NeutralTerm::Var{3}}), Value::Kind::Neutral, "quoted var(3)"},
      {neutral_value(NeutralTerm{NeutralTerm::Rows{}}), Value::Kind::Neutral, "tensor"},
      {neutral_value(NeutralTerm{NeutralTerm::Unique{}}), Value::Kind::Neutral, "stream"},
      {error_value(eval_error({diagnostics::CompilerErrorMessage::StepCannotBeZero{"range"}})),
       Value::Kind::Error, "error"},
  };
  for (const Case& c : cases) {
    // Several rows share a kind, so the expected text is printed to tell which row failed.
    EXPECT_EQ(c.value.kind(), c.kind) << c.text;
    EXPECT_EQ(value_kind_name(c.value), c.text);
  }
}

TEST(Value, CopyingClonesTheFunctionAndKeepsTheSource) {
  Value f = function_value(FunctionRepr::dec_var(7));
  Value g = f;
  EXPECT_EQ(g.as<Function>().repr.dec_var_id(), 7u);
  // Different addresses show that the copy does not share its representation with the source.
  EXPECT_NE(&g.as<Function>().repr, &f.as<Function>().repr);
  // Reading f again after the copy shows that its contents were not moved out.
  EXPECT_EQ(f.as<Function>().repr.dec_var_id(), 7u);
}

TEST(Value, LambdaCallsItsClosure) {
  Lam twice =
      make_lam([](Value v) { return integer_value(2 * v.as<Constant>().number.as_integer()); });
  EXPECT_EQ(twice(integer_value(21)).as<Constant>().number.as_integer(), 42);
}

}  // namespace
}  // namespace bq::values
