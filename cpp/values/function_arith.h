// Building and combining arithmetic functions while values are evaluated. Associative chains
// are flattened (terms keep their order) and two constants fold into one; nothing else is
// simplified. Every operation consumes its operands and cannot fail.
#pragma once

#include <cstdint>
#include <utility>

#include "ast/operators.h"
#include "values/function_repr.h"

// The sense of a constraint, declared so that the OMMX messages stay out of this header.
namespace bq::ommx::v1 {
enum class Equality : std::int32_t;
}  // namespace bq::ommx::v1

namespace bq::values {

// The generic combination: add, mul, min and max flatten into one chain; sub, div, rem and
// pow make a binary node. No folding.
FunctionRepr function_binary_op(ast::BinaryNumericOp op, FunctionRepr lhs, FunctionRepr rhs);

// Two constants fold by number arithmetic (7 / 2 is 3.5); a float result that is NaN, or any
// other operand, keeps the operation symbolic.
FunctionRepr combine_functions(ast::BinaryNumericOp op, FunctionRepr lhs, FunctionRepr rhs);

// The accumulation steps of sums and products: two integers fold exactly (in floats on
// overflow); with a float the float result, unless it is NaN.
FunctionRepr function_add(FunctionRepr lhs, FunctionRepr rhs);
// `sum = function_add(sum, term)`, appending to a sum chain in place.
void function_add_to(FunctionRepr& sum, FunctionRepr term);
// The same for a term given as its record (of a simple shape): no tree is built for it once
// `sum` is a chain.
void function_add_simple_to(FunctionRepr& sum, FunctionRepr::SumTerm term);
FunctionRepr function_sub(FunctionRepr lhs, FunctionRepr rhs);
FunctionRepr function_mul(FunctionRepr lhs, FunctionRepr rhs);
// Two constants fold to the smaller (larger); on a tie the first argument.
FunctionRepr function_min(FunctionRepr lhs, FunctionRepr rhs);
FunctionRepr function_max(FunctionRepr lhs, FunctionRepr rhs);

// A constant folds unless the result would be NaN; other functions get a unary node.
FunctionRepr function_unary(ast::UnaryNumericOp op, FunctionRepr f);

enum class ConstraintSense : std::uint8_t { Equal, LessThanEqual, GreaterThanEqual };

// The function of a constraint `lhs sense rhs`: lhs - rhs == 0, lhs - rhs <= 0, or
// rhs - lhs <= 0 for >=.
std::pair<ommx::v1::Equality, FunctionRepr> oriented_difference(ConstraintSense sense,
                                                                FunctionRepr lhs, FunctionRepr rhs);

}  // namespace bq::values
