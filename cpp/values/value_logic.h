// and, or, xor and diff of two booleans, the right operand evaluated only when the left one
// does not decide the result.
#pragma once

#include "ast/operators.h"
#include <functional>
#include "values/value.h"

namespace bq::values {

// `right` evaluates the right operand; its value must be a boolean.
EvalResult<bool> eval_short_circuit_logic(ast::BinaryLogicalOp op, bool left,
                                          const std::function<EvalResult<Value>()>& right);

}  // namespace bq::values
