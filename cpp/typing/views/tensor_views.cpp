/*
 * Makes views of tensors and total dictionaries that hold no decision variable. Both constructors
 * share static_container, which infers the type and then tests its kind and its scalars. The
 * expect functions take a finished view and narrow it further, by number of dimensions or by key
 * type, so they infer nothing again. The accessors read the recorded type and throw an internal
 * error if it is not of the view's kind.
 */
#include "typing/views/tensor_views.h"

#include <string>

#include "diagnostics/messages/term_text.h"
#include "support/internal_error.h"
#include "typing/inference/typing.h"
#include "typing/views/view_key.h"
#include "typing/views/view_mismatch.h"

namespace bq::typing {

namespace {

// Shared by key_type and value_type. The reference points into the type recorded on the view's
// expression, so it must not outlive that expression.
const Type::TotalDict& recorded_total_dict(const StaticTotalDictExpression& view) {
  const auto* dict = view.type().get_if<Type::TotalDict>();
  if (dict == nullptr) {
    support::throw_internal_error(
        "internal error: entered unreachable code: TotalDict expected, but got: " +
        diagnostics::type_text(view.type()));
  }
  return *dict;
}

// The typed expression when its inferred type is of the container kind `Kind` and holds no
// decision variable.
template <class Kind, class View>
TypingResult<View> static_container(TypingEnv& env, const LatexExprRef& expr,
                                    const char* expected) {
  TypingResult<ExprRef> inferred = infer_type(env, expr);
  if (auto* error = std::get_if<TypingError>(&inferred)) return std::move(*error);
  ExprRef typed = std::move(std::get<ExprRef>(inferred));
  const Type& type = recorded_type(*typed);
  // Both failures give the same `expected` text: a scalar, and a tensor with decision variables,
  // are each refused as "Tensor without decision variable", and only the printed actual type tells
  // them apart.
  if (type.is<Kind>() && !type_is_dynamic(type)) return View(make_view_key(), std::move(typed));
  return view_mismatch(expected, type, typed);
}

}  // namespace

// ndim() goes through here too, so it throws in the same case.
const TensorSpec& StaticTensorExpression::spec() const {
  const auto* tensor = type().get_if<Type::Tensor>();
  if (tensor == nullptr) {
    support::throw_internal_error(
        "internal error: entered unreachable code: StaticTensorExpression should always have a "
        "Tensor type");
  }
  return tensor->spec;
}

const TypeRef& StaticTotalDictExpression::key_type() const {
  return recorded_total_dict(*this).key;
}
const TypeRef& StaticTotalDictExpression::value_type() const {
  return recorded_total_dict(*this).value;
}

TypingResult<StaticTensorExpression> new_static_tensor_expression(TypingEnv& env,
                                                                  const LatexExprRef& expr) {
  return static_container<Type::Tensor, StaticTensorExpression>(env, expr,
                                                                "Tensor without decision variable");
}

TypingResult<StaticTensorExpression> expect_static_tensor_ndim(StaticTensorExpression view,
                                                               std::size_t ndim) {
  // The view is taken by value and handed back unchanged when it fits. A shape of two entries with
  // `ndim` 1 is refused with "Tensor of dimension 1 without decision variable".
  if (view.ndim() == ndim) return view;
  return view_mismatch("Tensor of dimension " + std::to_string(ndim) + " without decision variable",
                       view.type(), view.expr());
}

TypingResult<StaticTotalDictExpression> static_total_dict_check(TypingEnv& env,
                                                                const LatexExprRef& expr) {
  return static_container<Type::TotalDict, StaticTotalDictExpression>(
      env, expr, "A total dictionary without decision variables");
}

TypingResult<StaticTotalDictExpression> expect_total_dict_key(StaticTotalDictExpression view,
                                                              const Type& key) {
  // Equality and not is_subtype: a dictionary whose key type is merely narrower than `key` is
  // refused. Comparing `inner` leaves the span of the key type out.
  if (view.key_type()->inner == key) return view;
  return view_mismatch("Matching dictionary placeholder", view.type(), view.expr());
}

}  // namespace bq::typing
