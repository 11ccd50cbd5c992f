/*
 * Moves an arithmetic function out of a value it owns, or copies the carried error from one it
 * only borrows.
 */
#include "values/value_reads.h"

namespace bq::values {

EvalError carried_error(const Value& error_value) {
  return clone_eval_error(*error_value.as<Error>().error);
}

EvalResult<FunctionRepr> read_arithmetic_function(Value v) {
  switch (v.kind()) {
    case Value::Kind::Constant:
      return FunctionRepr::constant(v.as<Constant>().number);
    case Value::Kind::Function:
      // `v` is this call's own value, so its function can be moved out.
      return std::move(v.as<Function>().repr);
    case Value::Kind::Error:
      return std::unexpected(carried_error(v));
    default:
      return std::unexpected(conversion_error(value_kind_name(v), "arithmetic function"));
  }
}

}  // namespace bq::values
