// Comparison functions typed end to end, as a constraint family and the protobuf reader build
// them: the body must compare decision variables with `==`, `<=` or `>=`.
#include <gtest/gtest.h>

#include "ast/decoded_nodes.h"
#include "latex_trees.h"
#include "typed_trees.h"
#include "typing/inference/typing_env.h"
#include "typing/views/function_views.h"
#include "view_testing.h"

namespace bq::typing {
namespace {

using namespace testing_latex;
using namespace testing;

LRef compared(ast::ComparisonBuilder builder, LRef lhs, LRef rhs) {
  return e(L::OverloadedComparison{builder({}, std::move(lhs), std::move(rhs))}, line(5));
}

const char* const kFloatComparison = "ok: natural -> Comparison[float!, float!]";

TEST(ConstraintFamilyTest, TheReadersComparisonsTypeAsConstraintBodies) {
  const struct {
    ast::ComparisonBuilder builder;
    const char* outcome;
  } cases[] = {
      {&ast::build_comparison<ast::ComparisonOp::Eql>, kFloatComparison},
      {&ast::build_comparison<ast::ComparisonOp::Leq>, kFloatComparison},
      {&ast::build_comparison<ast::ComparisonOp::Geq>, kFloatComparison},
      {&ast::build_comparison<ast::ComparisonOp::Neq>,
       "Invalid comparison for a constraint: expected one of `<=`, `>=`, or `==`, but got `!=`"},
      {&ast::build_comparison<ast::ComparisonOp::Lt>,
       "Invalid comparison for a constraint: expected one of `<=`, `>=`, or `==`, but got `<`"},
      {&ast::build_comparison<ast::ComparisonOp::Gt>,
       "Invalid comparison for a constraint: expected one of `<=`, `>=`, or `==`, but got `>`"},
  };
  for (const auto& c : cases) {
    TypingEnv env = scalar_model_env();
    const LRef family = lam(pvar(0, "i"), compared(c.builder, var("y"), bvar(0)));
    EXPECT_EQ(view_outcome(comparison_function_expression_2(env, family, t(natural()))), c.outcome);
  }
}

TEST(ConstraintFamilyTest, AFamilyOverDataOnlyIsRefusedByTheFunctionCheck) {
  TypingEnv env = scalar_model_env();
  const LRef data_only = lam(
      pvar(0, "i"), compared(&ast::build_comparison<ast::ComparisonOp::Leq>, var("q"), bvar(0)));
  const auto refused = comparison_function_expression_2(env, data_only, t(natural()));
  ASSERT_NE(failure_of(refused), nullptr);
  // The checker's error: its frames end with the check of the whole lambda.
  EXPECT_EQ(frames_of(*failure_of(refused)).back().rfind("checking if expression `lambda", 0), 0)
      << view_outcome(refused);

  // The same body with a decision variable is accepted, and reads back as the comparison.
  const LRef dynamic = lam(
      pvar(0, "i"), compared(&ast::build_comparison<ast::ComparisonOp::Geq>, var("y"), bvar(0)));
  const auto family = std::get<ComparisonFunctionExpression>(
      comparison_function_expression_2(env, dynamic, t(natural())));
  const LambdaExpression lambda = family.lambda();
  const auto* body =
      lambda_expression_body(lambda).body->inner.get_if<Expr::OverloadedComparison>();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->comparison.operator_.inner, ast::ComparisonOp::Geq);
  EXPECT_EQ(lambda_expression_body(lambda).body->src_span, line(5));
}

}  // namespace
}  // namespace bq::typing
