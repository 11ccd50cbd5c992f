// Literals, names, lambdas, arithmetic, comparisons, subscripts, ranges and folds evaluated
// from checked trees through the entry points.
#include <gtest/gtest.h>

#include "eval_fixtures.h"

namespace bq::evaluation::testing {
namespace {

using ast::BinaryNumericOp;
using ast::ComparisonOp;
using ast::OverloadedFoldOp;

// `debug` is the complete debug text of the result, so a case fixes the kind of value as well as
// the number: a literal 7 is a bare Constant, while the sum 2 + 3 is a Constant inside a Function.
struct EvalCase {
  const char* what;
  LRef expr;
  const char* debug;
};

TEST(CoreEvaluation, ValuesOfExpressions) {
  auto r = model_resolver();
  auto i_times_c = lam(pvar(0, "i"), mul(sub(var("c"), {bvar(0)}), sub(var("v"), {bvar(0)})));
  // The pair pattern binds 10 and 4 as `bvar(0, 0)` and `bvar(0, 1)`, giving 10 - 4 = 6. The sum
  // over range(n) with n = 3 adds 0 + 1 + 2 = 3.
  const std::vector<EvalCase> cases = {
      {"integer literal", lit(7), "Constant(Integer(7))"},
      {"float literal", flt(2.5), "Constant(Float(2.5))"},
      {"string literal", str("a"), "String(\"a\")"},
      {"placeholder", var("n"), "Constant(Integer(3))"},
      {"scalar arithmetic gives a function", add(lit(2), lit(3)), "Function(Constant(Integer(5)))"},
      {"lambda applied", app(lam(pvar(0), bvar(0)), lit(3)), "Constant(Integer(3))"},
      {"pair pattern",
       app(lam(ptuple({pvar(0), pvar(1)}), bin(BinaryNumericOp::Sub, bvar(0, 0), bvar(0, 1))),
           tuple({lit(10), lit(4)})),
       "Function(Constant(Integer(6)))"},
      {"subscript of placeholder", sub(var("c"), {lit(2)}), "Constant(Float(4.0))"},
      {"static comparison", compare(ComparisonOp::Eql, lit(2), lit(2)), "Bool(true)"},
      {"sum over range",
       fold(OverloadedFoldOp::Sum, map_over(lam(pvar(0, "i"), bvar(0)), range_to(var("n")))),
       "Function(Constant(Integer(3)))"},
      {"tuple", tuple({lit(1), str("b")}), "Tuple(Tuple([Constant(Integer(1)), String(\"b\")]))"},
  };
  for (const EvalCase& c : cases) EXPECT_EQ(debug_of(eval_ok(r, c.expr)), c.debug) << c.what;
}

TEST(CoreEvaluation, WeightedSumOverAGenerator) {
  auto r = model_resolver();
  // sum(c[i] * v[i] for i in range(n)): c = (1.5, 2, 4), v = variables 10, 11, 12.
  auto body = lam(pvar(0, "i"), mul(sub(var("c"), {bvar(0)}), sub(var("v"), {bvar(0)})));
  Value total = eval_ok(r, fold(OverloadedFoldOp::Sum, map_over(body, range_to(var("n")))));
  ASSERT_TRUE(total.is<values::Function>());
  // The expected value is built by hand as ((0 + 1.5 * x10) + 2.0 * x11) + 4.0 * x12. It starts
  // from the integer constant 0 and adds the terms in index order, as the fold is expected to do.
  EXPECT_EQ(
      debug_of(total),
      debug_of(values::function_value(values::function_add(
          values::function_add(
              values::function_add(values::FunctionRepr::constant(numbers::Number::integer(0)),
                                   values::function_mul(values::FunctionRepr::constant(
                                                            numbers::Number::floating(1.5)),
                                                        values::FunctionRepr::dec_var(10))),
              values::function_mul(values::FunctionRepr::constant(numbers::Number::floating(2.0)),
                                   values::FunctionRepr::dec_var(11))),
          values::function_mul(values::FunctionRepr::constant(numbers::Number::floating(4.0)),
                               values::FunctionRepr::dec_var(12))))));
  // Each free variable is looked up once however many elements read it.
  EXPECT_EQ(r->lookups["c"], 1);
  EXPECT_EQ(r->lookups["v"], 1);
  // `n` is the bound of the range, and three iterations do not cause further lookups of it.
  EXPECT_EQ(r->lookups["n"], 1);
}

TEST(CoreEvaluation, FailedLookupIsRepeatedAtTheNextUse) {
  auto r = model_resolver();
  // Both operands read the same failing name, so the lookup count shows whether evaluation went on
  // to the second one.
  auto twice = add(var("bad"), var("bad"));
  auto first = lower_and_evaluate(r, *checked(twice));
  ASSERT_FALSE(first.has_value());
  EXPECT_EQ(r->lookups["bad"], 1);  // the first failure ends the node
  auto again = lower_and_evaluate(r, *checked(twice));
  ASSERT_FALSE(again.has_value());
  EXPECT_EQ(message(first.error()), message(again.error()));
  // The count goes from 1 to 2 because the second evaluation asks the resolver again: a failure in
  // one evaluation is not remembered for the next.
  EXPECT_EQ(r->lookups["bad"], 2);
}

}  // namespace
}  // namespace bq::evaluation::testing
