/*
 * Builds the scalar views along two paths. An untyped expression goes through a checker of the
 * typing layer, whose result wrap_checked turns into a view; an expression already typed is judged
 * by its recorded type alone. Either way the view is made only after the check has passed, and a
 * failure comes back as a value rather than an exception.
 */
#include "typing/views/scalar_views.h"

#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "typing/inference/typing.h"
#include "typing/inference/typing_env.h"
#include "typing/subtyping.h"
#include "typing/views/fixed_kind_checks.h"
#include "typing/views/view_key.h"

namespace bq::typing {

namespace {

// The caller must pair `View` with the checker that produced `checked`, because the view's
// constructor takes whatever expression it is given. The error or the expression is moved out, so
// `checked` is spent afterwards.
template <class View>
TypingResult<View> wrap_checked(TypingResult<ExprRef>&& checked) {
  if (auto* error = std::get_if<TypingError>(&checked)) return std::move(*error);
  return View(make_view_key(), std::move(std::get<ExprRef>(checked)));
}

}  // namespace

TypingResult<StaticNaturalExpression> new_static_natural_expression(TypingEnv& env,
                                                                    const LatexExprRef& expr) {
  return wrap_checked<StaticNaturalExpression>(check_static_natural(env, expr));
}
TypingResult<StaticFloatExpression> new_static_float_expression(TypingEnv& env,
                                                                const LatexExprRef& expr) {
  return wrap_checked<StaticFloatExpression>(check_static_float(env, expr));
}
TypingResult<FloatExpression> new_float_expression(TypingEnv& env, const LatexExprRef& expr) {
  return wrap_checked<FloatExpression>(check_dynamic_float(env, expr));
}

std::optional<FloatExpression> new_float_expression_taking(TypingEnv& env, LatexExprRef& expr) {
  std::optional<ExprRef> typed = check_type_taking(env, expr, dynamic_float_reference());
  // An empty result carries no TypingError, unlike that of new_float_expression.
  if (!typed) return std::nullopt;
  return FloatExpression(make_view_key(), std::move(*typed));
}

TypingResult<StaticNaturalExpression> expect_static_natural_type(ExprRef expr) {
  return wrap_checked<StaticNaturalExpression>(check_shape_type(std::move(expr)));
}

TypingResult<FloatExpression> expect_float_scalar(ExprRef expr) {
  const Type& type = recorded_type(*expr);
  const TypeRef reference = dynamic_float_reference();
  // A subtype is enough, so a plain `float` passes where `float!` is expected. `expr` is moved
  // only after this test, since the message still has to print it.
  if (!is_subtype(type, reference->inner)) {
    return wrap_type_error_with_call_stack(
        type_mismatch(diagnostics::type_text(reference->inner), diagnostics::type_text(type),
                      boxed_expression_text(TypingEnv{}, expr), ast::SrcSpan{}));
  }
  return FloatExpression(make_view_key(), std::move(expr));
}

// A size of 3 gives the type of the indices 0, 1 and 2. The range is built from the size's
// expression, not from a computed value.
TypeRef size_index_type(const StaticNaturalExpression& size) {
  return relocated(make_range_nat_type(size.expr()), size.span());
}

bool expression_is_dynamic_subtype(const ExprRef& expr) {
  const Type& type = recorded_type(*expr);
  const TypeRef reference = dynamic_float_reference();
  if (is_subtype(type, reference->inner)) return true;
  // Containers are opened one level deep: the value type itself must be `float!` or below, and a
  // dictionary's keys play no part.
  if (const auto* dict = type.get_if<Type::TotalDict>())
    return is_subtype(dict->value->inner, reference->inner);
  if (const auto* tensor = type.get_if<Type::Tensor>())
    return is_subtype(tensor->spec.element->inner, reference->inner);
  return false;
}

}  // namespace bq::typing
