// The scalar views: an expression known to be a static natural (sizes, dimensions), a static
// float (bounds) or a float that may hold decision variables (objectives). A view's recorded
// type is its reference type or below it: `natural`, `float`, `float!`.
#pragma once

#include <optional>

#include "typing/inference/failure.h"
#include "typing/views/typed_view.h"

namespace bq::typing {

class StaticNaturalExpression final : public TypedView<StaticNaturalExpression> {
 public:
  static constexpr const char* kName = "StaticNaturalExpression";
  using TypedView::TypedView;
};
class StaticFloatExpression final : public TypedView<StaticFloatExpression> {
 public:
  static constexpr const char* kName = "StaticFloatExpression";
  using TypedView::TypedView;
};
class FloatExpression final : public TypedView<FloatExpression> {
 public:
  static constexpr const char* kName = "FloatExpression";
  using TypedView::TypedView;
};

// The type of the indices of an axis of this size (the naturals below it), at the size's span.
TypeRef size_index_type(const StaticNaturalExpression& size);

// Each checks the expression against the view's reference type; the checker's error (with its
// Check frame) is returned unchanged.
TypingResult<StaticNaturalExpression> new_static_natural_expression(TypingEnv& env,
                                                                    const LatexExprRef& expr);
TypingResult<StaticFloatExpression> new_static_float_expression(TypingEnv& env,
                                                                const LatexExprRef& expr);
TypingResult<FloatExpression> new_float_expression(TypingEnv& env, const LatexExprRef& expr);
// new_float_expression of a tree the caller gives up, typed as it is taken apart
// (check_type_taking): nothing when it was not typed so, `expr` then as it was or null.
std::optional<FloatExpression> new_float_expression_taking(TypingEnv& env, LatexExprRef& expr);

// A typed expression as a static natural, without typing it again: a TypeMismatch expecting
// "natural" on an empty call stack when its recorded type is not a static natural or below.
TypingResult<StaticNaturalExpression> expect_static_natural_type(ExprRef expr);

// A typed expression as a float with decision variables, without typing it again: a
// TypeMismatch expecting `float!` (no span of its own, empty call stack) otherwise.
TypingResult<FloatExpression> expect_float_scalar(ExprRef expr);

// Whether the recorded type is `float!` or below, or a total dictionary or a tensor whose
// values are (the bounds of decision variables may be any of these).
bool expression_is_dynamic_subtype(const ExprRef& expr);

}  // namespace bq::typing
