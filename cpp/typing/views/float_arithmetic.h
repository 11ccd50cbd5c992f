// The arithmetic of a problem's `+=` and `-=` on float views. Each step builds one typed node
// over the operands as they are (shared, never typed again), so growing an objective costs
// the same at every step however long it already is.
#pragma once

#include "typing/views/scalar_views.h"

namespace bq::typing {

// left + right and left - right, typed as the join of the two types. The node takes the left
// operand's span, or the right one's when the left has none.
FloatExpression scalar_expr_add(FloatExpression left, FloatExpression right);
FloatExpression scalar_expr_sub(FloatExpression left, FloatExpression right);
// -operand, typed as the unary numeric rule types negation (float stays float, any other
// kind becomes an integer), at the operand's span.
FloatExpression scalar_expr_neg(FloatExpression operand);

}  // namespace bq::typing
