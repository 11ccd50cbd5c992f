// Logical negation of an evaluated operand: a boolean is negated, a neutral operand becomes a
// stuck negation, anything else fails to convert to "Bool".
#pragma once

#include "values/value.h"

namespace bq::values {

EvalResult<Value> eval_logical_not(Value operand);

}  // namespace bq::values
