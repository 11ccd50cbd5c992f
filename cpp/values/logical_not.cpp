/*
 * Negates a boolean, or wraps a neutral operand's term in a logical node.
 */
#include "values/logical_not.h"

#include "values/value_conversion.h"

namespace bq::values {

EvalResult<Value> eval_logical_not(Value operand) {
  if (operand.is<Neutral>())
    return neutral_value(NeutralTerm{NeutralTerm::UnaryLogical{{operand.as<Neutral>().term}}});
  // A failed conversion is returned with its error unchanged.
  EvalResult<bool> b = value_into_bool(std::move(operand));
  if (!b) return std::unexpected(std::move(b.error()));
  return bool_value(!*b);
}

}  // namespace bq::values
