/*
 * Wraps an expression in a `unique` node, infers the node's type and lets the result through only
 * when the recorded type is a stream.
 */
#include "model/typed_unique.h"

#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"

namespace bq::model {

typing::TypingResult<typing::ExprRef> typed_unique_expression(typing::TypingEnv& env,
                                                              typing::LatexExprRef expr) {
  // Copied before `expr` is moved into the node below; both the new node and a mismatch report
  // carry it.
  const ast::SrcSpan span = expr->src_span;
  auto unique =
      ast::located_expr<ast::LatexPhase>(ast::LatexExpr::Unique{std::move(expr), {}}, span);
  auto typed = typing::infer_type(env, unique);
  if (auto* error = std::get_if<typing::TypingError>(&typed)) return std::move(*error);
  typing::ExprRef result = std::move(std::get<typing::ExprRef>(typed));
  const typing::Type& type = typing::recorded_type(*result);
  if (!type.is<typing::Type::Stream>()) {
    return typing::wrap_type_error_with_call_stack(typing::type_mismatch(
        "Stream", diagnostics::type_text(type), typing::boxed_expression_text(env, result), span));
  }
  return result;
}

}  // namespace bq::model
