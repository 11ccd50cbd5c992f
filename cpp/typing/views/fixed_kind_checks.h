// Checks that an expression is a scalar of one fixed kind: sizes and keys are static naturals,
// bounds and coefficients floats with or without decision variables. The first three type an
// expression against the fixed type (a failure ends with the checker's Check frame); the last
// tests the type an expression already carries.
#pragma once

#include "typing/inference/failure.h"

namespace bq::typing {

// The fixed types, without spans: `natural`, `float` and `float!`.
TypeRef static_natural_reference();
TypeRef static_float_reference();
TypeRef dynamic_float_reference();

TypingResult<ExprRef> check_static_natural(TypingEnv& env, const LatexExprRef& expr);
TypingResult<ExprRef> check_static_float(TypingEnv& env, const LatexExprRef& expr);
TypingResult<ExprRef> check_dynamic_float(TypingEnv& env, const LatexExprRef& expr);

// The typed expression unchanged when its recorded type is a static natural or below one;
// otherwise a TypeMismatch expecting "natural", on an empty call stack.
TypingResult<ExprRef> check_shape_type(ExprRef expr);

}  // namespace bq::typing
