/*
 * Builds three fixed scalar types and tests expressions against them, either by passing an untyped
 * expression to check_type or by comparing the type a typed one already records.
 */
#include "typing/views/fixed_kind_checks.h"

#include "diagnostics/messages/term_text.h"
#include "typing/inference/typing.h"
#include "typing/subtyping.h"
#include "typing/views/view_mismatch.h"

namespace bq::typing {

TypeRef static_natural_reference() { return unlocated(static_natural()); }
TypeRef static_float_reference() {
  return unlocated(scalar(ast::Stage::Static, ast::ScalarKind::Float));
}
TypeRef dynamic_float_reference() {
  return unlocated(scalar(ast::Stage::Dynamic, ast::ScalarKind::Float));
}

TypingResult<ExprRef> check_static_natural(TypingEnv& env, const LatexExprRef& expr) {
  return check_type(env, expr, static_natural_reference());
}
TypingResult<ExprRef> check_static_float(TypingEnv& env, const LatexExprRef& expr) {
  return check_type(env, expr, static_float_reference());
}
TypingResult<ExprRef> check_dynamic_float(TypingEnv& env, const LatexExprRef& expr) {
  return check_type(env, expr, dynamic_float_reference());
}

TypingResult<ExprRef> check_shape_type(ExprRef expr) {
  const TypeRef reference = static_natural_reference();
  // The test is subtyping, not equality, so a type below natural passes and the expression keeps
  // that narrower type. No environment is needed because nothing is typed again.
  if (is_subtype(recorded_type(*expr), reference->inner)) return expr;
  return view_mismatch(diagnostics::type_text(reference->inner), recorded_type(*expr), expr);
}

}  // namespace bq::typing
