/*
 * Builds small FunctionRepr trees for the tests; add and mul go through op, and un straight to
 * FunctionRepr::unary, so constants stay unfolded.
 */
#include "function_builders.h"

namespace bq::values::test {

FunctionRepr var(std::uint64_t id) { return FunctionRepr::dec_var(id); }

FunctionRepr int_fn(std::int64_t v) { return FunctionRepr::constant(Number::integer(v)); }

FunctionRepr float_fn(double v) { return FunctionRepr::constant(Number::floating(v)); }

// Operands are taken by value and moved on, so a named function used twice needs a clone.
FunctionRepr op(ast::BinaryNumericOp code, FunctionRepr a, FunctionRepr b) {
  return function_binary_op(code, std::move(a), std::move(b));
}

FunctionRepr add(FunctionRepr a, FunctionRepr b) {
  return op(ast::BinaryNumericOp::Add, std::move(a), std::move(b));
}

FunctionRepr mul(FunctionRepr a, FunctionRepr b) {
  return op(ast::BinaryNumericOp::Mul, std::move(a), std::move(b));
}

FunctionRepr un(ast::UnaryNumericOp code, FunctionRepr f) {
  return FunctionRepr::unary(code, std::move(f));
}

std::string shown(const FunctionRepr& f) { return support::debug_string(f); }

}  // namespace bq::values::test
