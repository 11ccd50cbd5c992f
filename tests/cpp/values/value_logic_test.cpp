/*
 * Runs eval_short_circuit_logic over a table of operators and operands, handing it the right
 * operand as a callback so that each case checks both the outcome and whether that callback ran.
 */
#include "values/value_logic.h"

#include <gtest/gtest.h>

#include <string>

#include "value_test_helpers.h"

namespace bq::values {
namespace {

using namespace test;
using Op = ast::BinaryLogicalOp;

TEST(ShortCircuitLogic, EvaluatesTheRightOperandOnlyWhenNeeded) {
  struct Case {
    Op op;
    bool left;
    Value right;
    std::string result;
    bool evaluated;
  };
  // A false left settles And and Diff, and a true left settles Or, so those rows carry a failing
  // right operand that must stay unread. Xor depends on both sides, so its right operand runs for
  // either left.
  const Case cases[] = {
      {Op::And, false, failing(), "false", false},
      {Op::And, true, I(1), "error: Could not convert value from integer to Bool", true},
      {Op::And, true, bool_value(true), "true", true},
      {Op::Or, true, failing(), "true", false},
      {Op::Or, false, bool_value(false), "false", true},
      {Op::Xor, true, bool_value(true), "false", true},
      {Op::Xor, false, bool_value(true), "true", true},
      {Op::Diff, true, bool_value(false), "true", true},
      {Op::Diff, false, failing(), "false", false},
      {Op::Diff, true, failing(), "error: Internal error: boom.", true},
  };
  for (const Case& c : cases) {
    bool evaluated = false;
    auto r = eval_short_circuit_logic(c.op, c.left, [&]() -> EvalResult<Value> {
      evaluated = true;
      return c.right;
    });
    EXPECT_EQ(r ? std::string(*r ? "true" : "false") : "error: " + message(r.error()), c.result);
    EXPECT_EQ(evaluated, c.evaluated);
  }
}

}  // namespace
}  // namespace bq::values
