/*
 * Converts evaluated values to constants, integers, functions, bounds, tensors and streams, and
 * checks which kinds are refused, which are accepted leniently and how errors travel through. A
 * refusal names the kind found and the target wanted, whereas an error value hands on the error it
 * already carries. Arrays converted to bounds stay delayed, so their element errors appear on
 * reading. Logical negation is checked beside them because it follows the same rules for its
 * operand.
 */
#include "values/value_conversion.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "diagnostics/records/compiler_call_stack.h"
#include "values/logical_not.h"
#include "values/value_builders.h"

namespace bq::values {
namespace {

using namespace test;  // NOLINT(google-build-using-namespace)
using diagnostics::CompilerErrorMessage;

// The message of a failed conversion, or "" when it succeeded.
template <class T>
std::string failure(const EvalResult<T>& r) {
  return r ? std::string() : message(r.error());
}

// Each row wraps its conversion in a closure that returns text, which lets conversions with
// different result types share one table.
TEST(ValueConversion, RefusedKindsNameTheirKindAndTheTarget) {
  struct Case {
    std::function<std::string()> convert;
    std::string message;
  };
  // Captured by reference in the rows that use it, so it has to outlive the table.
  const Value x = function_value(FunctionRepr::dec_var(0));
  // The named kind can be finer than the type: 2.5 and -1 appear in their messages, since another
  // float or integer would have converted. ints({1}) has an axis and so is no scalar despite its
  // single element. The target wording belongs to each conversion: an array is refused "to scalar"
  // by one and "to ommx function" by another. The conversion to an arithmetic function refuses
  // even a tensor without axes, which other conversions unwrap.
  const Case cases[] = {
      {[] { return failure(value_into_constant(bool_value(true))); },
       "Could not convert value from boolean to Constant"},
      {[] { return failure(value_into_constant(ints({1}))); },
       "Could not convert value from non-scalar tensor to scalar"},
      {[] { return failure(value_into_lambda(I(1))); },
       "Could not convert value from integer to Lam"},
      {[] { return failure(value_into_i64(F(2.5))); },
       "Could not convert value from floating point number 2.5 to i64"},
      {[] { return failure(value_into_usize(I(-1))); },
       "Could not convert value from negative integer -1 to usize"},
      {[&] { return failure(value_into_constant(x)); },
       "Could not convert value from DecisionVar to Scalar"},
      {[&] { return failure(value_into_bound(x)); },
       "Could not convert value from function of decision variable to bound"},
      {[] { return failure(value_into_ommx_function(S("a"))); },
       "Could not convert value from string to Function"},
      {[] {
         return failure(value_into_ommx_function(ints({1, 2})));
       },
       "Could not convert value from non-scalar tensor to ommx function"},
      {[] { return failure(value_into_arithmetic_function(tensor({}, {I(3)}))); },
       "Could not convert value from tensor to arithmetic function"},
      {[] { return failure(value_into_tensor(jagged_value(containers::empty_jagged<Value>()))); },
       "Could not convert value from jagged array to Tensor"},
      {[] { return failure(value_into_stream(tuple_value({}))); },
       "Could not convert value from tuple to Stream"},
      {[] { return failure(eval_logical_not(F(0.5))); },
       "Could not convert value from float to Bool"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.convert(), c.message);
}

TEST(ValueConversion, LenientFormsConvert) {
  // A tensor without axes stands for its element, as deep as it is nested.
  EXPECT_EQ(*value_into_constant(tensor({}, {tensor({}, {I(3)})})), numbers::Number::integer(3));
  // A float is accepted as an integer when it has no fractional part: 3.0 gives 3, while 2.5 is
  // refused in the table above.
  EXPECT_EQ(*value_into_i64(F(3.0)), 3);
  // A constant function counts as its number, and the number stays a float.
  EXPECT_EQ(
      *value_into_constant(function_value(FunctionRepr::constant(numbers::Number::floating(1.5)))),
      numbers::Number::floating(1.5));
  EvalResult<FunctionRepr> f = value_into_ommx_function(tensor({}, {I(4)}));
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->is_constant());
  EXPECT_EQ(f->number(), numbers::Number::integer(4));
  // A bound may come from a function as long as it is constant; it then becomes a scalar bound. A
  // decision variable in the same place is refused.
  EvalResult<EvaluatedBound> constant_bound =
      value_into_bound(function_value(FunctionRepr::constant(numbers::Number::integer(2))));
  ASSERT_TRUE(constant_bound);
  EXPECT_TRUE(std::holds_alternative<EvaluatedBound::Scalar>(constant_bound->node));
}

TEST(ValueConversion, AnErrorValuePassesItsOwnErrorWithItsCallStack) {
  // Carries one call-stack entry, so that the end of the test can tell whether the stack survived
  // a conversion.
  EvalError carried = eval_error({CompilerErrorMessage::StepCannotBeZero{"range"}});
  carried.push_item({diagnostics::CompilerCallStackItem::EvalExpr{"x[0]", {}}});
  const Value error = error_value(std::move(carried));
  const std::vector<std::function<std::string()>> conversions = {
      [&] { return failure(value_into_bool(error)); },
      [&] { return failure(value_into_constant(error)); },
      [&] { return failure(value_into_tensor(error)); },
      [&] { return failure(value_into_arithmetic_function(error)); },
      [&] { return failure(value_into_bound(error)); },
      [&] { return failure(value_into_usize(error)); },
      [&] { return failure(eval_logical_not(error)); },
  };
  // Read back from the error value because the original error was moved into it.
  const std::string expected = message(*error.as<Error>().error);
  // Confirms that the expected text really is the zero-step message; otherwise the loop would
  // merely show that some texts agree.
  EXPECT_NE(expected.find("cannot be zero"), std::string::npos);
  for (const auto& convert : conversions) EXPECT_EQ(convert(), expected);
  EvalResult<bool> r = value_into_bool(error);
  ASSERT_FALSE(r);
  // Equal messages do not prove that the call stack came along. Exactly one entry means the
  // conversion neither dropped it nor added its own.
  ASSERT_EQ(r.error().call_stack.items.size(), 1u);
}

TEST(ValueConversion, BoundElementsConvertOnReadAndCarryTheirErrors) {
  // Counts element reads through the reference held by the producer.
  int reads = 0;
  const Value t = tensor_value(containers::DelayedArray<Value>(
      containers::Dims{2}, containers::array_producer<Value>([&reads](containers::Index i) {
        ++reads;
        return i[0] == 0 ? I(7) : S("bad");
      })));
  // Succeeds although element 1 is a string, because converting the tensor does not look at its
  // elements.
  EvalResult<EvaluatedBound> bound = value_into_bound(t);
  ASSERT_TRUE(bound);
  EXPECT_EQ(reads, 0);
  // Refers into the bound above, so the bound must stay alive while elements are read.
  const auto& array = std::get<EvaluatedBound::Tensor>(bound->node).array;
  const std::size_t first[] = {0};
  const std::size_t second[] = {1};
  EXPECT_EQ(*array.at(first), numbers::Number::integer(7));
  // The failure belongs to this one read; element 0 converted to 7 just before.
  EXPECT_EQ(failure(array.at(second)), "Could not convert value from string to Constant");
}

TEST(LogicalNot, NegatesBooleansAndKeepsNeutralOperandsStuck) {
  EXPECT_FALSE((*eval_logical_not(bool_value(true))).as<Bool>().value);
  // Negating an unknown gives another neutral value, classed as a logical expression, instead of a
  // boolean or an error.
  const Value stuck = *eval_logical_not(neutral_value(NeutralTerm{NeutralTerm::Var{0}}));
  ASSERT_TRUE(stuck.is<Neutral>());
  EXPECT_EQ(value_kind_name(stuck), "logical expression");
}

}  // namespace
}  // namespace bq::values
