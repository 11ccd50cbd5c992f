// The distinct elements of a collection expression as a checked stream: a `unique(...)` node
// over the expression, typed once.
#pragma once

#include "typing/inference/typing.h"

namespace bq::model {

// The typed Unique node (its recorded type a Stream), or the typing error; a type other than a
// stream is a TypeMismatch against "Stream" at the span of the given expression.
typing::TypingResult<typing::ExprRef> typed_unique_expression(typing::TypingEnv& env,
                                                              typing::LatexExprRef expr);

}  // namespace bq::model
