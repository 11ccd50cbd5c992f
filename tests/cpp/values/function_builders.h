// Short builders of arithmetic functions for the tests: variables by id, integer and float
// constants, and the symbolic (unfolded) combinations.
#pragma once

#include <cstdint>
#include <string>

#include "support/debug_writer.h"
#include "values/function_arith.h"

namespace bq::values::test {

inline FunctionRepr var(std::uint64_t id) { return FunctionRepr::dec_var(id); }
inline FunctionRepr I(std::int64_t v) { return FunctionRepr::constant(Number::integer(v)); }
inline FunctionRepr F(double v) { return FunctionRepr::constant(Number::floating(v)); }

inline FunctionRepr op(ast::BinaryNumericOp code, FunctionRepr a, FunctionRepr b) {
  return function_binary_op(code, std::move(a), std::move(b));
}
inline FunctionRepr add(FunctionRepr a, FunctionRepr b) {
  return op(ast::BinaryNumericOp::Add, std::move(a), std::move(b));
}
inline FunctionRepr mul(FunctionRepr a, FunctionRepr b) {
  return op(ast::BinaryNumericOp::Mul, std::move(a), std::move(b));
}
inline FunctionRepr un(ast::UnaryNumericOp code, FunctionRepr f) {
  return FunctionRepr::unary(code, std::move(f));
}

inline std::string shown(const FunctionRepr& f) { return support::debug_string(f); }

}  // namespace bq::values::test
