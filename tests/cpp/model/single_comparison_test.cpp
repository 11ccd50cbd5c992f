// Constraints of one comparison: the comparison check before typing, then typing, shape and
// sense, in that order.
#include "model/single_comparison.h"

#include <gtest/gtest.h>

#include <string>

#include "model_test_support.h"
#include "support/debug_writer.h"
#include "typing/inference/typing_env.h"
#include "typing/latex_trees.h"

namespace bq::model {
namespace {

using ast::ComparisonOp;
using ast::ScalarKind;
using ast::Stage;
using typing::Type;
using typing::TypingEnv;
using typing::testing_latex::compare;
using typing::testing_latex::e;
using typing::testing_latex::line;
using typing::testing_latex::lit;
using typing::testing_latex::LRef;
using typing::testing_latex::name;
using typing::testing_latex::u;
using typing::testing_latex::var;

// Untyped, like the comparisons built around it: typing happens only once `outcome` or a test
// passes the tree on.
LRef add_expr(LRef a, LRef b) {
  return e(ast::build::overloaded_binary_numeric(ast::located(ast::BinaryNumericOp::Add),
                                                 std::move(a), std::move(b)));
}
// An array of one dimension whose length is a static natural. Only the element type varies between
// the arrays declared below.
Type vector_of(Type element) {
  return Type::Tensor{typing::make_tensor_spec({typing::DimSpec::of(u(typing::static_natural()))},
                                               u(std::move(element)))};
}

// One name for each kind of operand the cases need. x and y are dynamic, b and N static; v and w
// are arrays that differ in scalar kind; sv is a stream whose elements are arrays; lab and lab2
// are labels of the same category L, so their refusal is not about differing categories.
TypingEnv constraint_env() {
  TypingEnv env;
  env.declare(name("x"), typing::scalar(Stage::Dynamic, ScalarKind::Float));
  env.declare(name("y"), typing::scalar(Stage::Dynamic, ScalarKind::Float));
  env.declare(name("b"), typing::scalar(Stage::Static, ScalarKind::Float));
  env.declare(name("N"), typing::static_natural());
  env.declare(name("v"), vector_of(typing::scalar(Stage::Dynamic, ScalarKind::Float)));
  env.declare(name("w"), vector_of(typing::scalar(Stage::Dynamic, ScalarKind::Integer)));
  env.declare(name("jag"),
              Type::Jagged{typing::JaggedSpec{
                  {typing::DimSpec{}}, u(typing::scalar(Stage::Dynamic, ScalarKind::Float))}});
  env.declare(name("sv"), Type::Stream{u(vector_of(typing::static_natural()))});
  env.declare(name("lab"), Type::CategoryLabel{ast::located(name("L"))});
  env.declare(name("lab2"), Type::CategoryLabel{ast::located(name("L"))});
  return env;
}

// The shape's variant name (its debug form up to the first bracket), or the error.
std::string outcome(const LRef& expr) {
  // The check needs no environment and runs first, so an expression it refuses is reported without
  // being typed.
  if (auto refused = check_constraint_is_comparison(expr)) return testing::error_text(*refused);
  // Typing gets a fresh environment in each call, so no case can depend on what an earlier one
  // left behind.
  TypingEnv env = constraint_env();
  auto result = typed_single_comparison(env, expr);
  if (!result) return testing::error_text(result.error());
  // Cuts the shape's debug text at the first space or bracket: `Scalar(Float)` becomes `Scalar`. A
  // name with no bracket is kept whole, since the search then returns `npos`.
  std::string shape = support::debug_string(result->shape);
  return std::string(constraint_sense_text(result->sense.inner)) + " " +
         shape.substr(0, shape.find_first_of(" ({"));
}

TEST(SingleComparison, ShapesSensesAndFailures) {
  struct Case {
    std::string what;
    LRef expr;
    std::string expected;
  };
  // Accepted cases expect the sense and the shape's name, refused ones the whole error text. A
  // comparison without decision variables, `N <= 10`, is accepted, and a float array may equal an
  // integer one. An array against a scalar has a shape of its own, while a stream of arrays is
  // refused as a nested comparison.
  const Case cases[] = {
      {"x + y <= b", compare(ComparisonOp::Leq, add_expr(var("x"), var("y")), var("b")),
       "LESS_THAN_EQUAL Scalar"},
      {"without decision variables", compare(ComparisonOp::Leq, var("N"), lit(10)),
       "LESS_THAN_EQUAL Scalar"},
      {"array against a scalar", compare(ComparisonOp::Geq, var("v"), lit(1)),
       "GREATER_THAN_EQUAL TensorLikeVsScalar"},
      {"two arrays", compare(ComparisonOp::Eql, var("v"), var("w")), "EQUAL SameTensorLike"},
      {"two jagged arrays", compare(ComparisonOp::Leq, var("jag"), var("jag")),
       "E-MD0004: Constraints comparing jagged arrays are not supported.\n\nPossible fix: "
       "compare regular arrays or scalar elements instead."},
      {"stream of arrays", compare(ComparisonOp::Leq, var("sv"), lit(1)),
       "E-MD0003: Nested comparisons are not supported in constraints yet.\n\nA constraint must "
       "be a single `<=`, `>=`, or `==` comparison."},
      {"category labels", compare(ComparisonOp::Eql, var("lab"), var("lab2")),
       "E-TE0506: The category label `L` cannot be used in a constraint"},
      {"not equal", compare(ComparisonOp::Neq, var("x"), lit(1)),
       "E-TE0504: Invalid comparison for a constraint: expected one of `<=`, `>=`, or `==`, but "
       "got `!=`"},
      {"no comparison", add_expr(var("x"), lit(1)),
       "E-MD0007: A constraint must be defined by a comparison expression such as `x + y <= b`, "
       "but got `x + 1`.\n\nPossible fix: write the constraint as a `<=`, `>=`, or `==` "
       "comparison."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(outcome(c.expr), c.expected);
  }
}

TEST(SingleComparison, KeepsTheSidesAndTheOperatorSpan) {
  TypingEnv env = constraint_env();
  auto result = typed_single_comparison(
      env, compare(ComparisonOp::Leq, add_expr(var("x"), var("y")), var("b"), line(7)));
  ASSERT_TRUE(result);
  EXPECT_EQ(result->sense.src_span, line(7));
  EXPECT_EQ(ast::display_expr(result->left()->inner), "x + y");
  EXPECT_EQ(ast::display_expr(result->right()->inner), "b");
  // Here the shape is compared in full, with the scalar kind that `outcome` cuts away.
  EXPECT_EQ(support::debug_string(result->shape), "Scalar(Float)");
}

// z is not declared in `constraint_env`, so typing itself fails. The typing error's code must come
// through as it is, and the frames gathered on the way must not be lost when it becomes a model
// error.
TEST(SingleComparison, TypingFailureKeepsItsFrames) {
  TypingEnv env = constraint_env();
  auto result = typed_single_comparison(env, compare(ComparisonOp::Leq, var("z"), lit(1)));
  ASSERT_FALSE(result);
  EXPECT_EQ(diagnostics::code_text(diagnostics::model_error_code(*result.error().error)),
            "E-TE0005");  // unbound variable
  EXPECT_FALSE(result.error().call_stack.items.empty());
}

}  // namespace
}  // namespace bq::model
