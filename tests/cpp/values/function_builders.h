// Short builders of arithmetic functions for the tests: variables by id, integer and float
// constants, and the symbolic (unfolded) combinations.
// (The bodies are compiled once, in function_builders.cpp.)
#pragma once

#include <cstdint>
#include <string>

#include "support/debug_writer.h"
#include "values/function_arith.h"

namespace bq::values::test {

FunctionRepr var(std::uint64_t id);
FunctionRepr int_fn(std::int64_t v);
FunctionRepr float_fn(double v);

FunctionRepr op(ast::BinaryNumericOp code, FunctionRepr a, FunctionRepr b);
FunctionRepr add(FunctionRepr a, FunctionRepr b);
FunctionRepr mul(FunctionRepr a, FunctionRepr b);
FunctionRepr un(ast::UnaryNumericOp code, FunctionRepr f);

std::string shown(const FunctionRepr& f);

}  // namespace bq::values::test
