// Unary numeric operators on evaluated values: a scalar becomes a function of decision
// variables (constants folded), a tensor or jagged array a lazy container of the same shape
// whose elements are computed when read, a neutral operand a stuck operation.
#pragma once

#include "ast/operators.h"
#include "typing/evidence/operator_dicts.h"
#include "values/value.h"

namespace bq::values {

EvalResult<Value> evaluate_unary_on_value(const typing::UnaryNumericDict& broadcast,
                                          ast::UnaryNumericOp op, Value operand);

}  // namespace bq::values
