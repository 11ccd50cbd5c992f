/*
 * Builds the mismatch error from two sources: the type text comes from `actual`, the expression
 * text and the span from `shown`.
 */
#include "typing/views/view_mismatch.h"

#include "diagnostics/messages/term_text.h"
#include "diagnostics/records/type_error.h"
#include "typing/inference/typing_env.h"

namespace bq::typing {

TypingError view_mismatch(std::string expected, const Type& actual, const ExprRef& shown) {
  return wrap_type_error_with_call_stack(
      type_mismatch(std::move(expected), diagnostics::type_text(actual),
                    boxed_expression_text(TypingEnv{}, shown), shown->src_span));
}

}  // namespace bq::typing
