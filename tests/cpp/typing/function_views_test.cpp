// The views of function kind: functions of a known domain, lambdas, and the comparison
// functions of constraint families, with the order of their checks and their texts.
#include <gtest/gtest.h>

#include "ast/debug/debug_forms.h"
#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/messages/term_text.h"
#include "latex_trees.h"
#include "typed_trees.h"
#include "view_testing.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/evidence/pattern_dict.h"
#include "typing/inference/typing_env.h"
#include "typing/views/function_views.h"

namespace bq::typing {
namespace {

using namespace testing_latex;
using namespace testing;

// Builds function views along two paths, from surface expressions typed against an environment and
// from trees typed by hand, and compares the outcome of each with an exact text. A function view
// is the starting point; the lambda view and the comparison view wrap it and add conditions of
// their own. The tests that infer begin with function_env, whose names are chosen so that a given
// check is the one to refuse them. The operator test needs no environment, because
// comparison_lambda records types and evidence on the nodes itself.
Type float_comparison() { return cmp(dyn(ScalarKind::Float), dyn(ScalarKind::Float)); }

// f a named function to floats, c a named function to comparisons, y a float decision variable.
TypingEnv function_env() {
  // Built anew on each call, so nothing one test leaves in its environment reaches another.
  TypingEnv env;
  env.declare(sym("N"), natural());
  env.declare(sym("f"), arrow(natural(), real()));
  env.declare(sym("c"), arrow(natural(), float_comparison()));
  env.declare(sym("y"), dyn(ScalarKind::Float));
  return env;
}

// std::get throws std::bad_variant_access when typing is refused, so this fits only expressions
// known to have the given domain and codomain. To test a refusal, keep the result and read it with
// failure_of.
FunctionExpression function_of(TypingEnv& env, LRef expr, Type domain, Type codomain) {
  return std::get<FunctionExpression>(
      function_expression_new(env, expr, t(std::move(domain)), t(std::move(codomain))));
}

TEST(FunctionViewsTest, FunctionsAndLambdas) {
  TypingEnv env = function_env();
  // The tree is typed already, so its recorded type alone decides the refusal.
  EXPECT_EQ(view_outcome(function_expression_from_typed(nat_var("N"))),
            "Could not match actual type `natural` with expected `function type` on an "
            "expression `N`");
  const FunctionExpression f = std::get<FunctionExpression>(
      function_expression_from_typed(fv("f", arrow(natural(), real()))));
  EXPECT_EQ(text(function_expression_domain(f)->inner), "natural");
  EXPECT_EQ(text(function_expression_codomain(f)->inner), "float");

  // A named function has the function type but is no lambda.
  EXPECT_EQ(view_outcome(new_lambda_expression(env, var("f"), t(natural()), t(real()))),
            "Could not match actual type `natural -> float` with expected `a lambda "
            "expression` on an expression `f`");
  // The body ignores its parameter, so its text is `0.5` whatever name the parameter is given.
  const auto lambda = std::get<LambdaExpression>(
      new_lambda_expression(env, lam(pvar(0, "i"), flt(0.5)), t(natural()), t(real())));
  EXPECT_EQ(text(lambda.function().type()), "natural -> float");
  const LambdaParts parts = lambda_expression_body(lambda);
  EXPECT_EQ(diagnostics::expr_text(parts.body->inner), "0.5");
  EXPECT_TRUE(parts.pattern->inner.get_if<ast::Pattern<Phase>::BVar>() != nullptr);

  // The checker's own error passes unchanged, with its frames.
  const auto refused =
      new_lambda_expression(env, lam(pvar(0, "i"), var("y")), t(natural()), t(real()));
  // y has type `float!` while the codomain asked for is `float`, so the body does not fit. The
  // assertion also guards the dereference that follows it.
  ASSERT_NE(failure_of(refused), nullptr);
  EXPECT_FALSE(failure_of(refused)->call_stack.items.empty());
}

// Each input gets one check further than the one before: f fails on its codomain, c returns a
// comparison but is no lambda, and the lambda around c(i) passes both and fails on the form of its
// body.
TEST(FunctionViewsTest, ComparisonFunctionChecksRunInOrder) {
  TypingEnv env = function_env();
  // The codomain comes first: f is neither a lambda nor returns a comparison.
  EXPECT_EQ(
      view_outcome(comparison_function_expression(function_of(env, var("f"), natural(), real()))),
      "Could not match actual type `float` with expected `comparison function` on an "
      "expression `f`");
  EXPECT_EQ(
      view_outcome(comparison_function_expression(
          function_of(env, var("c"), natural(), float_comparison()))),
      "Could not match actual type `natural -> Comparison[float!, float!]` with expected `unary "
      "function that returns a comparison expression immediately` on an expression `c`");

  // A lambda whose body is a comparison only by type: the body is shown with the parameter
  // under a fresh name, at the body's span.
  const LRef body = app(var("c"), bvar(0), line(6));
  const auto indirect =
      comparison_function_expression_2(env, lam(pvar(0, "i"), body), t(natural()));
  ASSERT_NE(failure_of(indirect), nullptr);
  // Getting this alternative also pins the kind of error, since std::get throws for another one.
  const auto& mismatch =
      std::get<diagnostics::TypeErrorMessage::TypeMismatch>(failure_of(indirect)->error->value);
  EXPECT_EQ(mismatch.expected, "comparison function");
  EXPECT_EQ(mismatch.actual, "Comparison[float!, float!]");
  EXPECT_EQ(mismatch.loc, line(6));
  EXPECT_EQ(mismatch.term->loc, line(6));
  // rfind with position 0 can match only at the start, so this is a prefix test. The number after
  // `i_` stays unchecked because it belongs to the fresh name.
  EXPECT_EQ(mismatch.term->rendered.rfind("c(i_", 0), 0) << mismatch.term->rendered;

  // A function to floats is refused by the checker of the function type, with its frames.
  const auto data_only = comparison_function_expression_2(env, var("f"), t(natural()));
  ASSERT_NE(failure_of(data_only), nullptr);
  EXPECT_FALSE(failure_of(data_only)->call_stack.items.empty());
}

// lambda i: y <op> i, typed by hand as natural -> Comparison[float!, float!].
ExprRef comparison_lambda(ast::ComparisonOp op) {
  // One value serves as the recorded type of the body and as the codomain of the lambda, which
  // keeps the two in agreement.
  const Type result = float_comparison();
  ast::WithTypeAndDictionary comparison_ext{
      ast::Rc<Type>(result),
      ast::make_dictionary(ComparisonDict{ComparisonDict::Dynamic{
          DynamicComparisonCase::Scalar{ast::TypedTypeRef(dyn(ScalarKind::Float))}}}),
      {}};
  // BoundVar{0, 0} means the nearest binder, slot 0, which is the parameter i. y is a free
  // variable that carries its own type, so no lookup is needed.
  ExprRef body = node(Expr::OverloadedComparison{ast::Comparison<Phase>{
      ast::located(op), fv("y", dyn(ScalarKind::Float)),
      node(Expr::BVar{ast::BoundVar{0, 0}, with(natural())}), std::move(comparison_ext)}});
  const std::optional<ast::Located<ast::IrrelevantName>> hint =
      ast::located(ast::IrrelevantName{sym("i")});
  ast::PatternRef<Phase> pattern(
      ast::Located<ast::Pattern<Phase>>{ast::Pattern<Phase>::BVar{0, hint, with(natural())}, {}});
  // The 0 in WriteTo is the slot of the pattern variable and of the bound variable in the body;
  // all three must change together.
  ast::WithTypeAndDictionary lam_ext{
      ast::Rc<Type>(arrow(natural(), result)),
      ast::make_dictionary(PatternDict{PatternDict::WriteTo{0, ast::TypedTypeRef(natural())}}),
      {}};
  return node(
      ast::build::lam(std::move(pattern), std::nullopt, std::move(body), std::move(lam_ext)),
      at(8));
}

// All six rows have the same operands and types, so the operator alone decides between acceptance
// and refusal.
TEST(FunctionViewsTest, OnlyEqualitiesAndNonStrictInequalitiesMakeConstraints) {
  const struct {
    ast::ComparisonOp op;
    const char* outcome;
  } cases[] = {
      {ast::ComparisonOp::Eql, "ok: natural -> Comparison[float!, float!]"},
      {ast::ComparisonOp::Leq, "ok: natural -> Comparison[float!, float!]"},
      {ast::ComparisonOp::Geq, "ok: natural -> Comparison[float!, float!]"},
      {ast::ComparisonOp::Neq,
       "Invalid comparison for a constraint: expected one of `<=`, `>=`, or `==`, but got `!=`"},
      {ast::ComparisonOp::Lt,
       "Invalid comparison for a constraint: expected one of `<=`, `>=`, or `==`, but got `<`"},
      {ast::ComparisonOp::Gt,
       "Invalid comparison for a constraint: expected one of `<=`, `>=`, or `==`, but got `>`"},
  };
  for (const auto& c : cases) {
    const auto function =
        std::get<FunctionExpression>(function_expression_from_typed(comparison_lambda(c.op)));
    const auto result = comparison_function_expression(function);
    EXPECT_EQ(view_outcome(result), c.outcome);
    // The text was compared just before, so a row that takes the wrong branch has already been
    // reported; this adds the code for refused operators and the contents of the view for accepted
    // ones.
    if (const TypingError* error = failure_of(result)) {
      EXPECT_EQ(diagnostics::code_text(diagnostics::typing_error_code(*error->error)), "E-TE0504");
    } else {
      const auto& view = std::get<ComparisonFunctionExpression>(result);
      EXPECT_EQ(view.function(), function);
      const LambdaExpression lambda = view.lambda();
      EXPECT_TRUE(lambda_expression_body(lambda).body->inner.is<Expr::OverloadedComparison>());
    }
  }
}

TEST(FunctionViewsTest, DebugFormsNestTheFunctionView) {
  TypingEnv env = function_env();
  const auto lambda = std::get<LambdaExpression>(
      new_lambda_expression(env, lam(pvar(0, "i"), flt(0.5)), t(natural()), t(real())));
  // Computed once and reused below, so those comparisons test only the wrappers around the
  // expression.
  const std::string located = support::debug_string(lambda.expr());
  EXPECT_EQ(located.rfind("Located { inner: Lam", 0), 0);
  EXPECT_EQ(support::debug_string(lambda), "LambdaExpression(FunctionExpression(" + located + "))");
  EXPECT_EQ(support::debug_string(lambda.function()), "FunctionExpression(" + located + ")");

  const auto comparison = std::get<ComparisonFunctionExpression>(
      comparison_function_expression(std::get<FunctionExpression>(
          function_expression_from_typed(comparison_lambda(ast::ComparisonOp::Leq)))));
  // The function view sits directly inside the comparison view, with no LambdaExpression layer in
  // the text, although the view can hand out a lambda.
  EXPECT_EQ(support::debug_string(comparison), "ComparisonFunctionExpression(FunctionExpression(" +
                                                   support::debug_string(comparison.expr()) + "))");
}

}  // namespace
}  // namespace bq::typing
