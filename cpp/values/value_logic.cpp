/*
 * Settles the operator from the left operand where that is enough, else runs the right operand
 * once and passes on its error.
 */
#include "values/value_logic.h"

#include "support/internal_error.h"
#include "values/value_conversion.h"

namespace bq::values {

EvalResult<bool> eval_short_circuit_logic(ast::BinaryLogicalOp op, bool left,
                                          const std::function<EvalResult<Value>()>& right) {
  using Op = ast::BinaryLogicalOp;
  if (op == Op::And && !left) return false;
  if (op == Op::Or && left) return true;
  if (op == Op::Diff && !left) return false;
  auto value = right();
  if (!value) return std::unexpected(std::move(value.error()));
  auto b = value_into_bool(std::move(*value));
  if (!b) return b;
  // Here left is true for And and Diff and false for Or, so the right operand alone decides those
  // three.
  switch (op) {
    case Op::And:
    case Op::Or:
      return *b;
    case Op::Xor:
      return left != *b;
    case Op::Diff:
      return !*b;
  }
  support::throw_internal_error("unknown logical operator");
}

}  // namespace bq::values
