/*
 * Makes stream views either by inferring an untyped expression under a ToStream node or by testing
 * the recorded type of a typed one. element_type then reads the element straight from that
 * recorded type.
 */
#include "typing/views/stream_view.h"

#include "support/internal_error.h"
#include "typing/inference/typing.h"
#include "typing/views/view_key.h"
#include "typing/views/view_mismatch.h"

namespace bq::typing {

const TypeRef& StreamExpression::element_type() const {
  const auto* stream = type().get_if<Type::Stream>();
  // Reached only if a view was built around another type, so it is an internal error and not a
  // TypingError.
  if (stream == nullptr) {
    support::throw_internal_error(
        "internal error: entered unreachable code: StreamExpression must have type Stream");
  }
  return stream->element;
}

TypingResult<StreamExpression> box_located_expr_with_name(TypingEnv& env,
                                                          const LatexExprRef& expr) {
  // The added node takes the expression's own span, having no source text of its own.
  const LatexExprRef as_stream =
      ast::located_expr<ast::LatexPhase>(ast::LatexExpr::ToStream{expr, {}}, expr->src_span);
  TypingResult<ExprRef> inferred = infer_type(env, as_stream);
  if (auto* error = std::get_if<TypingError>(&inferred)) return std::move(*error);
  return StreamExpression(make_view_key(), std::move(std::get<ExprRef>(inferred)));
}

TypingResult<StreamExpression> stream_expression_from_typed(ExprRef expr) {
  const Type& type = recorded_type(*expr);
  // Tested before `expr` is moved, as the mismatch needs it.
  if (!type.is<Type::Stream>()) return view_mismatch("Stream", type, expr);
  return StreamExpression(make_view_key(), std::move(expr));
}

}  // namespace bq::typing
