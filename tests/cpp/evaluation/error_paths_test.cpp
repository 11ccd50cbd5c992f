// Failures: their call-stack items, the texts of the evaluator's own errors, and the
// operands an early decision leaves unevaluated.
#include <gtest/gtest.h>

#include "diagnostics/records/compiler_call_stack.h"
#include "eval_fixtures.h"
#include "evaluation/eval_context.h"
#include "support/internal_error.h"
#include "typing/inference/typing_env.h"
#include "values/value_debug.h"

namespace bq::evaluation::testing {
namespace {

using ast::BinaryLogicalOp;
using ast::ComparisonOp;

values::EvalError eval_fails(const SharedNameResolver& resolver, const LRef& expr) {
  auto r = lower_and_evaluate(resolver, *checked(expr));
  if (r) {
    ADD_FAILURE() << "evaluation succeeded with " << debug_of(*r);
    return values::eval_error({diagnostics::CompilerErrorMessage::Impossible{"no failure"}});
  }
  return std::move(r.error());
}

// `c` has three elements, so index 5 is out of bounds. The operands that evaluate without trouble,
// such as `x` and the literals, leave no item; only the nodes around the failure do.
TEST(EvaluationFailures, OneItemPerEnclosingNodeInnermostFirst) {
  auto r = model_resolver();
  // (x + c[5]) * 2, each level on a line of its own.
  auto expr = mul(add(var("x"), sub(var("c"), {lit(5)}, line(3)), line(2)), lit(2), line(1));
  values::EvalError error = eval_fails(r, expr);
  EXPECT_EQ(item_texts(error), (std::vector<std::string>{
                                   "evaluating expression `c[5]`",
                                   "evaluating expression `x + c[5]`",
                                   "evaluating expression `(x + c[5]) * 2`",
                               }));
  // The comparison above does not stop the test when it fails, so the size is asserted before the
  // items are indexed.
  ASSERT_EQ(error.call_stack.items.size(), 3u);
  for (std::size_t k = 0; k < 3; ++k)
    EXPECT_EQ(diagnostics::compiler_item_span(error.call_stack.items[k]), line(3 - k)) << k;
  EXPECT_TRUE(std::holds_alternative<diagnostics::CompilerErrorMessage::IndexOutOfBound>(
      error.error->value));
}

// The failure comes from `c[i]` with `i` bound to 7, past the three elements of `c`. The inner
// item prints the bound value, while the outer one, outside the lambda, keeps the name `i`.
TEST(EvaluationFailures, TextsInsideALambdaShowTheBoundValues) {
  auto r = model_resolver();
  auto expr = app(lam(pvar(0, "i"), sub(var("c"), {bvar(0)})), lit(7));
  values::EvalError error = eval_fails(r, expr);
  // `front()` and `back()` are undefined on an empty vector, so an error without items has to end
  // the test here.
  ASSERT_FALSE(error.call_stack.items.empty());
  EXPECT_EQ(item_texts(error).front(), "evaluating expression `c[7]`");
  EXPECT_EQ(item_texts(error).back(), "evaluating expression `(lambda i: c[i])(7)`");
}

TEST(EvaluationFailures, AVariableWithoutAFrameRendersAsUnbound) {
  EXPECT_EQ(ast::display_expr(unbound_variable_name(nullptr, 0, 0)->inner), "<unbound variable>");
  // The frame holds the single value 4, which only the pair (0, 0) reaches. Raising either number
  // must give the unbound text, as must a null frame.
  auto frame = std::make_shared<const EvalFrame>(EvalFrame{{values::integer_value(4)}, nullptr});
  EXPECT_EQ(ast::display_expr(unbound_variable_name(frame, 0, 0)->inner), "4");
  EXPECT_EQ(ast::display_expr(unbound_variable_name(frame, 0, 1)->inner), "<unbound variable>");
  EXPECT_EQ(ast::display_expr(unbound_variable_name(frame, 1, 0)->inner), "<unbound variable>");
}

TEST(EvaluationFailures, FailedLookupOfASubscriptedNameNamesTheVariable) {
  auto r = model_resolver();
  // Only the value is removed. `c` stays declared in `model_env`, so the expression still types
  // and the failure is left to evaluation.
  r->values.erase("c");
  // The variable and the subscript get different lines, so the check on item 0 tells whether the
  // item carries the span of the variable or that of the node around it.
  values::EvalError error = eval_fails(r, sub(var("c", line(4)), {lit(0)}, line(5)));
  EXPECT_EQ(item_texts(error), (std::vector<std::string>{"evaluating expression `c`",
                                                         "evaluating expression `c[0]`"}));
  EXPECT_EQ(diagnostics::compiler_item_span(error.call_stack.items[0]), line(4));
}

struct MessageCase {
  const char* what;
  LRef expr;
  const char* message;
};

TEST(EvaluationFailures, MessagesOfTheEvaluatorsOwnErrors) {
  auto r = model_resolver();
  // `n` keeps its natural type while holding -1, so the bad shape gets past typing and is found
  // only during evaluation.
  r->values.insert_or_assign("n", values::integer_value(-1));
  auto identity = lam(pvar(0), bvar(0));
  const std::vector<MessageCase> cases = {
      {"negative genarray shape", e(ast::build::gen_array(identity, {var("n")})),
       "Internal error: Must be natural, but got Constant(Integer(-1))."},
  };
  for (const MessageCase& c : cases) EXPECT_EQ(message(eval_fails(r, c.expr)), c.message) << c.what;
  values::EvalError step = eval_fails(r, range_step(lit(0), lit(5), lit(0)));
  // `get_if` gives null for any other kind of error, so the pointer is asserted before `construct`
  // is read.
  const auto* zero =
      std::get_if<diagnostics::CompilerErrorMessage::StepCannotBeZero>(&step.error->value);
  ASSERT_NE(zero, nullptr);
  EXPECT_EQ(zero->construct, "range");
}

TEST(EvaluationFailures, ShortCircuitSkipsTheRightOperand) {
  auto r = model_resolver();
  // `c[5]` is out of bounds, so this operand fails whenever it is evaluated. A result can
  // therefore come only from a left operand that decides alone.
  auto failing = compare(ComparisonOp::Eql, sub(var("c"), {lit(5)}), flt(1.0));
  struct Logic {
    BinaryLogicalOp op;
    bool left;
    std::optional<bool> result;  // none: the right operand's failure is reported
  };
  // A false left side settles `And` and `Diff`, and a true one settles `Or`. `Xor` depends on both
  // sides, so it reports the failure for either left value.
  const std::vector<Logic> cases = {
      {BinaryLogicalOp::And, false, false},       {BinaryLogicalOp::Diff, false, false},
      {BinaryLogicalOp::Or, true, true},          {BinaryLogicalOp::And, true, std::nullopt},
      {BinaryLogicalOp::Or, false, std::nullopt}, {BinaryLogicalOp::Xor, false, std::nullopt},
      {BinaryLogicalOp::Xor, true, std::nullopt},
  };
  for (const Logic& c : cases) {
    auto result = lower_and_evaluate(r, *checked(logical(c.op, boolean(c.left), failing)));
    if (c.result) {
      ASSERT_TRUE(result.has_value()) << static_cast<int>(c.op) << " " << c.left;
      EXPECT_EQ(debug_of(*result), *c.result ? "Bool(true)" : "Bool(false)");
    } else {
      EXPECT_FALSE(result.has_value()) << static_cast<int>(c.op) << " " << c.left;
    }
  }
  // With a right operand that evaluates, true xor (1 = 1) is false, which shows that the `Xor`
  // failures above come from the operand and not from the operator.
  auto plain = lower_and_evaluate(r, *checked(logical(BinaryLogicalOp::Xor, boolean(true),
                                                      compare(ComparisonOp::Eql, lit(1), lit(1)))));
  ASSERT_TRUE(plain.has_value());
  EXPECT_EQ(debug_of(*plain), "Bool(false)");
}

TEST(EvaluationFailures, ApplyingANonFunctionLeavesTheArgumentUnevaluated) {
  // `f` is declared a function, but the instance gives it an integer.
  auto r = model_resolver();
  r->values.emplace("f", values::integer_value(5));
  typing::TypingEnv env = model_env();
  // The arrow type lets the application type, and the natural type of `bad` fits its argument, so
  // the mismatch with the held integer shows only on evaluation.
  env.declare(name("f"),
              typing::make_arrow_type(u(typing::static_natural()), u(typing::static_natural())));
  auto typed = typing::infer_type(env, app(var("f"), var("bad"), line(9)));
  ASSERT_TRUE(std::holds_alternative<typing::ExprRef>(typed));
  auto result = lower_and_evaluate(r, *std::get<typing::ExprRef>(typed));
  ASSERT_FALSE(result.has_value());
  const auto* invalid = std::get_if<diagnostics::CompilerErrorMessage::InvalidApplication>(
      &result.error().error->value);
  ASSERT_NE(invalid, nullptr);
  EXPECT_EQ(diagnostics::held_text(invalid->head), "Constant(Integer(5))");
  EXPECT_EQ(invalid->loc, line(9));
  // `bad` has no value and would fail with a lookup error of its own. Zero lookups show that the
  // head is checked before the argument is evaluated.
  EXPECT_EQ(r->lookups.count("bad"), 0u);
}

// Once an abort ("Dict evaluation not implemented"), reachable from any model.
TEST(EvaluationFailures, DictionaryLiteralsEvaluateToTheirEntries) {
  auto r = model_resolver();
  // Key 3 is written before key 1, and the expected text keeps that order, so entries must not be
  // sorted by key.
  auto result = lower_and_evaluate(r, *checked(dict({{lit(3), lit(2)}, {lit(1), lit(4)}})));
  ASSERT_TRUE(result.has_value());
  EXPECT_EQ(values::value_debug_text(*result),
            "Dict({Subscript([Integer(3)]): Constant(Integer(2)), Subscript([Integer(1)]): "
            "Constant(Integer(4))})");
}

}  // namespace
}  // namespace bq::evaluation::testing
