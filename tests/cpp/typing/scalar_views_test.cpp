// The scalar views and the fixed-kind checks: which expressions each accepts, the errors it
// gives (message, call stack, term), and the float arithmetic of a growing objective.
#include <gtest/gtest.h>

#include "ast/debug/debug_forms.h"
#include "ast/printing/display.h"
#include "diagnostics/messages/term_text.h"
#include "latex_trees.h"
#include "typed_trees.h"
#include "view_testing.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "typing/inference/typing_env.h"
#include "typing/views/fixed_kind_checks.h"
#include "typing/views/float_arithmetic.h"
#include "typing/views/scalar_views.h"
#include "typing/views/view_key.h"

namespace bq::typing {
namespace {

using namespace testing_latex;
using namespace testing;

TEST(ScalarViewsTest, ConstructorsCheckAgainstTheirReferenceTypes) {
  TypingEnv env = scalar_model_env();
  // An outcome is the error message, then " | " and the call-stack frame. The text is kept in a
  // variable because check_static_natural must later give exactly the same one.
  const std::string x_as_natural =
      "Could not match actual type `int!` with expected `natural` on an expression `x` | "
      "checking if expression `x` has type `natural`";
  // The three columns go from strictest to loosest. N passes all of them, `r` (float) fails only
  // natural, and `x` (int!) fails both static checks and passes only as float!. An accepted
  // variable is reported with the type asked for, so N reads "ok: float" in the second column.
  const struct {
    const char* name;
    std::string natural;
    std::string static_float;
    std::string dynamic_float;
  } cases[] = {
      {"N", "ok: natural", "ok: float", "ok: float!"},
      {"x", x_as_natural,
       "Could not match actual type `int!` with expected `float` on an expression `x` | "
       "checking if expression `x` has type `float`",
       "ok: float!"},
      {"r",
       "Could not match actual type `float` with expected `natural` on an expression `r` | "
       "checking if expression `r` has type `natural`",
       "ok: float", "ok: float!"},
  };
  // One environment serves all rows, so a failed check must leave it usable: `x` fails twice and
  // still has to pass the third time.
  for (const auto& c : cases) {
    EXPECT_EQ(view_outcome(new_static_natural_expression(env, var(c.name))), c.natural) << c.name;
    EXPECT_EQ(view_outcome(new_static_float_expression(env, var(c.name))), c.static_float)
        << c.name;
    EXPECT_EQ(view_outcome(new_float_expression(env, var(c.name))), c.dynamic_float) << c.name;
  }
  // The fixed-kind checks are the same checks, returning the typed expression.
  EXPECT_EQ(frames_of(*failure_of(check_dynamic_float(env, var("u")))).back(),
            "checking if expression `u` has type `float!`");
  EXPECT_EQ(view_outcome(check_static_natural(env, var("x"))), x_as_natural);
  EXPECT_EQ(view_outcome(check_static_float(env, flt(0.5))), "ok: float");
}

// Both functions take an expression that already carries its type and no environment, so the
// answer can come only from the recorded type.
TEST(ScalarViewsTest, TypedExpressionsAreTestedWithoutTypingAgain) {
  // Acceptance does not widen the type: the literal 1 stays binary and `i` stays N, although both
  // are accepted where a natural is expected.
  const struct {
    ExprRef expr;
    const char* outcome;
  } cases[] = {
      {nat_var("N"), "ok: natural"},
      {int_lit(1), "ok: binary"},
      {fv("i", range_of("N")), "ok: N"},
      {fv("r", real(), at(4)),
       "Could not match actual type `float` with expected `natural` on an expression `r`"},
      {fv("z", integer()),
       "Could not match actual type `int` with expected `natural` on an expression `z`"},
  };
  for (const auto& c : cases) {
    // The two checks share one expected outcome per row. They differ in what they return on
    // success, the expression itself or a view around it.
    const TypingResult<ExprRef> shape = check_shape_type(c.expr);
    const TypingResult<StaticNaturalExpression> view = expect_static_natural_type(c.expr);
    EXPECT_EQ(view_outcome(view), c.outcome);
    EXPECT_EQ(view_outcome(shape), c.outcome);
    if (const TypingError* error = failure_of(view)) {
      // No frame: the caller adds its own context. The term shows the expression at its span.
      EXPECT_TRUE(error->call_stack.items.empty());
      // std::get throws for another kind of message, so the error has to be a type mismatch before
      // its places are compared.
      const auto& mismatch =
          std::get<diagnostics::TypeErrorMessage::TypeMismatch>(error->error->value);
      // The row for `r` has span 4 and the row for `z` is built without one, so both a known and
      // an absent place have to be passed on.
      EXPECT_EQ(mismatch.loc, c.expr->src_span);
      EXPECT_EQ(mismatch.term->loc, c.expr->src_span);
    } else {
      EXPECT_EQ(std::get<ExprRef>(shape), c.expr);
    }
  }
}

// The value type decides for a total dictionary: integer values pass and boolean ones do not. The
// container matters too, as jagged arrays, partial dictionaries and streams of floats are refused,
// though a float is accepted as float! in the first test.
TEST(ScalarViewsTest, DynamicSubtypesIncludeContainersOfThem) {
  const struct {
    Type type;
    bool dynamic_subtype;
  } cases[] = {
      {dyn(ScalarKind::Float), true},
      {natural(), true},
      {tensor({dim(range_of("N"))}, dyn(ScalarKind::Float)), true},
      {total_dict(natural(), integer()), true},
      {total_dict(natural(), boolean()), false},
      {jagged({dim(range_of("N"))}, real()), false},
      {partial_dict(natural(), real()), false},
      {stream(real()), false},
      {string(), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(expression_is_dynamic_subtype(fv("b", c.type)), c.dynamic_subtype) << text(c.type);
}

// Wraps an already typed expression without new_float_expression and its environment, so a test
// can choose the recorded type and span freely.
FloatExpression float_view(ExprRef expr) { return FloatExpression(make_view_key(), expr); }

TEST(ScalarViewsTest, AdditionJoinsTypesAndKeepsTheFirstSpan) {
  const FloatExpression fixed = float_view(fv("r", real()));
  const FloatExpression at_three = float_view(fv("x", dyn(ScalarKind::Float), at(3)));
  const FloatExpression at_five = float_view(fv("y", dyn(ScalarKind::Float), at(5)));

  const FloatExpression sum = scalar_expr_add(fixed, at_three);
  // One dynamic operand is enough to make the sum dynamic: float and float! join to float!. Two
  // static operands stay float, as checked below.
  EXPECT_EQ(text(sum.type()), "float!");
  EXPECT_EQ(sum.span(), at(3));  // the left operand has no span
  // The left operand's span wins when it has one, here 5 over 3, so the choice goes by operand
  // order and not by the smaller position.
  EXPECT_EQ(scalar_expr_sub(at_five, at_three).span(), at(5));
  EXPECT_EQ(scalar_expr_add(fixed, fixed).span(), ast::SrcSpan::none());
  EXPECT_EQ(text(scalar_expr_add(fixed, fixed).type()), "float");

  const FloatExpression difference = scalar_expr_sub(sum, at_five);
  EXPECT_EQ(diagnostics::expr_text(difference.expr()->inner), "r + x - y");
  const auto* node = difference.expr()->inner.get_if<Expr::OverloadedBinaryNumeric>();
  // An ASSERT, because the lines below dereference the pointer.
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->operator_.inner, BinaryNumericOp::Sub);
  // The operator was made by the arithmetic and not read from a source, so it has no span even
  // though the operands do.
  EXPECT_EQ(node->operator_.src_span, ast::SrcSpan::none());
  EXPECT_EQ(node->lhs, sum.expr());  // the accumulated tree is shared, not rebuilt
  const auto& ext = std::get<ast::WithTypeAndDictionary>(node->ext);
  // The built node carries the evidence for scalar operands along with its type.
  EXPECT_EQ(*ast::dictionary_record<BinaryNumericDict>(ext.dictionary),
            BinaryNumericDict(BinaryNumericDict::Scalar{}));
}

TEST(ScalarViewsTest, NegationFollowsTheUnaryTable) {
  // The result and the counted kind are separate: negating a natural gives int, but the evidence
  // records the operand's kind, Natural. A range type and an element of a set of naturals count as
  // Natural too.
  const struct {
    Type operand;
    const char* result;
    ScalarKind counted_as;
  } cases[] = {
      {natural(), "int", ScalarKind::Natural},
      {binary(), "int", ScalarKind::Binary},
      {dyn(ScalarKind::Integer), "int!", ScalarKind::Integer},
      {dyn(ScalarKind::Float), "float!", ScalarKind::Float},
      {range_of("N"), "int", ScalarKind::Natural},
      {element_of(naturals_below(nat_var("N"))), "int", ScalarKind::Natural},
  };
  for (const auto& c : cases) {
    const FloatExpression negated = scalar_expr_neg(float_view(fv("a", c.operand, at(2))));
    EXPECT_EQ(text(negated.type()), c.result) << text(c.operand);
    EXPECT_EQ(negated.span(), at(2));
    EXPECT_EQ(diagnostics::expr_text(negated.expr()->inner), "- a");
    const auto& ext = std::get<ast::WithTypeAndDictionary>(negated.expr()->inner.ext());
    EXPECT_EQ(*ast::dictionary_record<UnaryNumericDict>(ext.dictionary),
              UnaryNumericDict(UnaryNumericDict::Scalar{c.counted_as}))
        << text(c.operand);
  }
  // A string has no row in the table. The function returns a plain view and no result that could
  // hold a typing error, so it throws an InternalError.
  EXPECT_THROW(scalar_expr_neg(float_view(fv("s", string()))), support::InternalError);
}

TEST(ScalarViewsTest, AnObjectiveGrownStepByStepPrintsAndDrops) {
  TypingEnv env;
  env.declare(sym("x"), dyn(ScalarKind::Float));
  const FloatExpression term = std::get<FloatExpression>(new_float_expression(env, var("x")));
  // An optional, so that the last line can drop the whole tree while `term` is still alive.
  std::optional<FloatExpression> objective = term;
  // Counting starts at 1 because the objective already holds one term, which makes kManyLevels
  // terms and one addition fewer.
  for (int i = 1; i < kManyLevels; ++i) objective = scalar_expr_add(*objective, term);
  EXPECT_EQ(text(objective->type()), "float!");
  const std::string printed = ast::display_expr(objective->expr()->inner);
  // n terms of one character and n - 1 separators of three make n + 3(n - 1) = 4n - 3; for three
  // terms, "x + x + x" has 9.
  EXPECT_EQ(printed.size(), 4 * static_cast<std::size_t>(kManyLevels) - 3);  // "x + x + ... x"
  // An error message shows such a term whole up to 64 KiB, else its start.
  const std::string in_message = diagnostics::expr_text(objective->expr()->inner);
  // The limit is 65536 bytes: 16384 terms print as 65533 and are shown whole, while 16385 print as
  // 65537 and are cut to the first 4096 with an ellipsis.
  EXPECT_EQ(in_message,
            printed.size() <= (std::size_t{1} << 16) ? printed : printed.substr(0, 4096) + "…");
  // Dropping the last holder frees a long chain of nested additions, which has to work without one
  // nested call per level using up the stack.
  objective.reset();
}

TEST(ScalarViewsTest, DebugFormsNameTheViewAroundTheLocatedExpression) {
  TypingEnv env = scalar_model_env();
  const auto view = std::get<StaticNaturalExpression>(new_static_natural_expression(env, var("N")));
  // This compares the view with its own expression's debug form, so it fixes only the wrapper; the
  // next check fixes how the inner part begins.
  EXPECT_EQ(support::debug_string(view),
            "StaticNaturalExpression(" + support::debug_string(view.expr()) + ")");
  // rfind with position 0 tries only the start of the string, so this is a test for a prefix.
  EXPECT_EQ(support::debug_string(view).rfind("StaticNaturalExpression(Located { inner: FVar", 0),
            0);
}

}  // namespace
}  // namespace bq::typing
