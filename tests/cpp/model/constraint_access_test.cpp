// What a constraint shows: its sense, sides and defining expression, for a single comparison
// and for a family.
#include "model/constraint_access.h"

#include <gtest/gtest.h>

#include <string>

#include "model/problem.h"
#include "model_builders.h"

namespace bq::model {
namespace {

using namespace testing;
using ast::ComparisonOp;
using ast::ScalarKind;

// Prints the expression inside the located wrapper, so the source span has no part in these
// comparisons.
std::string expr_text(const typing::ExprRef& expr) { return ast::display_expr(expr->inner); }

TEST(ConstraintAccess, SingleComparison) {
  Problem p = problem_new("p", ProblemSense::MINIMIZE, std::nullopt);
  declare(p.namespace_, var_args("x", DecisionVarKind::CONTINUOUS));
  declare(p.namespace_, var_args("y", DecisionVarKind::CONTINUOUS));
  declare(p.namespace_, placeholder_args("b", ScalarKind::Float));
  // Taken once x, y and b are declared, so that the constraint built from it can resolve them.
  typing::TypingEnv env = p.namespace_.typing_env();
  auto c = new_single_constraint(
      env, "c", "limit",
      lt::compare(ComparisonOp::Leq,
                  lt::e(ast::build::overloaded_binary_numeric(
                      ast::located(ast::BinaryNumericOp::Add), lt::var("x"), lt::var("y"))),
                  lt::var("b"), lt::line(5)));
  ASSERT_TRUE(c);
  EXPECT_EQ(expr_text(constraint_left(*c)), "x + y");
  EXPECT_EQ(expr_text(constraint_right(*c)), "b");
  typing::ExprRef whole = constraint_expression(*c);
  EXPECT_EQ(expr_text(whole), "x + y <= b");
  // The whole comparison has no real source position, while the sense keeps the one of the
  // comparison it came from.
  EXPECT_FALSE(whole->src_span.is_real());
  // The exclamation mark shows a side that holds decision variables: x + y has it, the placeholder
  // b does not.
  EXPECT_EQ(ast::display_type(typing::recorded_type(*whole)), "Comparison[float!, float]");
  EXPECT_EQ(constraint_sense(*c).inner, ConstraintSense::LESS_THAN_EQUAL);
  EXPECT_EQ(constraint_sense(*c).src_span, lt::line(5));
  EXPECT_EQ(fmt_constraint(*c),
            "Constraint(name=\"c\", sense=LESS_THAN_EQUAL, left=x + y, right=b, "
            "description=\"limit\")");
}

TEST(ConstraintAccess, Family) {
  Problem p = problem_new("p", ProblemSense::MINIMIZE, std::nullopt);
  declare(p.namespace_, var_args("x", DecisionVarKind::CONTINUOUS));
  declare(p.namespace_, placeholder_args("N", ScalarKind::Natural));
  typing::TypingEnv env = p.namespace_.typing_env();
  auto family = new_stream_expression(
      env, lt::range_to(lt::var("N")),
      lt::lam(lt::pvar(0, "i"), lt::compare(ComparisonOp::Geq, lt::var("x"), lt::lit(0))), "c",
      std::nullopt);
  // The result is a variant, so the alternative is asserted before std::get, which would throw on
  // another one.
  ASSERT_TRUE(std::holds_alternative<Constraint>(family));
  const Constraint& c = std::get<Constraint>(family);
  // Each side is a function of the family's index with its own lambda, even where the body does
  // not use i. The whole expression has a single lambda around the comparison, not a comparison of
  // two lambdas.
  EXPECT_EQ(expr_text(constraint_left(c)), "lambda i: x");
  EXPECT_EQ(expr_text(constraint_right(c)), "lambda i: 0");
  EXPECT_EQ(expr_text(constraint_expression(c)), "lambda i: x >= 0");
  EXPECT_EQ(constraint_sense(c).inner, ConstraintSense::GREATER_THAN_EQUAL);
}

}  // namespace
}  // namespace bq::model
