/*
 * Builds typed addition, subtraction and negation nodes directly from float views, without running
 * the checker. Addition and subtraction share one helper that joins the operand types, while
 * negation asks the unary numeric rule for its type and evidence. Each result is wrapped as a
 * float view again, so it can be the operand of the next step.
 */
#include "typing/views/float_arithmetic.h"

#include <optional>

#include "ast/build.h"
#include "ast/dictionary.h"
#include "support/internal_error.h"
#include "typing/evidence/operator_dicts.h"
#include "typing/inference/unary_numeric_result.h"
#include "typing/normalize.h"
#include "typing/subtyping.h"
#include "typing/views/view_key.h"

namespace bq::typing {

namespace {

// Float views hold float scalars, which always join and negate; a failure here is a view
// built around something else.
[[noreturn]] void missing_float_result() {
  support::throw_internal_error("called `Option::unwrap()` on a `None` value");
}

FloatExpression binary_step(ast::BinaryNumericOp op, FloatExpression left, FloatExpression right) {
  // If neither operand has a real span, the result takes the right one's and has none either.
  ast::SrcSpan span = left.span().is_real() ? left.span() : right.span();
  std::optional<Type> joined = join_types(left.type(), right.type());
  if (!joined) missing_float_result();
  // The evidence is fixed as Scalar because both operands are scalars, so no rule has to be looked
  // up.
  ast::WithTypeAndDictionary ext{
      ast::Rc<Type>(std::move(*joined)),
      ast::make_dictionary(BinaryNumericDict{BinaryNumericDict::Scalar{}}),
      {}};
  Expr node = ast::build::overloaded_binary_numeric(ast::located(op), left.expr(), right.expr(),
                                                    std::move(ext));
  return FloatExpression(make_view_key(), ast::located_expr<Phase>(std::move(node), span));
}

}  // namespace

FloatExpression scalar_expr_add(FloatExpression left, FloatExpression right) {
  return binary_step(ast::BinaryNumericOp::Add, std::move(left), std::move(right));
}

FloatExpression scalar_expr_sub(FloatExpression left, FloatExpression right) {
  return binary_step(ast::BinaryNumericOp::Sub, std::move(left), std::move(right));
}

FloatExpression scalar_expr_neg(FloatExpression operand) {
  // The type is tried as written first, and normalized only when the rule gives no answer for it.
  std::optional<UnaryNumericResult> result =
      unary_numeric_result_kind(operand.type(), ast::UnaryNumericOp::Neg);
  // A type below float! that is written otherwise (an element of a set of floats) is negated
  // as its normal form.
  if (!result) {
    result =
        unary_numeric_result_kind(normalize_type_default(operand.type()), ast::UnaryNumericOp::Neg);
  }
  if (!result) missing_float_result();
  ast::WithTypeAndDictionary ext{ast::Rc<Type>(std::move(result->type)),
                                 ast::make_dictionary(std::move(result->evidence)),
                                 {}};
  const ast::SrcSpan span = operand.span();
  // The operand goes in unchanged even when its normal form supplied the result type; normalizing
  // serves the lookup alone.
  Expr node = ast::build::overloaded_unary_numeric(ast::located(ast::UnaryNumericOp::Neg),
                                                   operand.expr(), std::move(ext));
  return FloatExpression(make_view_key(), ast::located_expr<Phase>(std::move(node), span));
}

}  // namespace bq::typing
