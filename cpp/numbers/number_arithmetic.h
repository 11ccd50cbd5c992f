// Order, comparison and arithmetic of numbers. Integer arithmetic is exact while it fits in
// 64 bits and continues in floats when it does not (so 2 ** 64 is a float); a result that
// would be NaN is no result, which callers keep symbolic or report.
#pragma once

#include <compare>
#include <optional>

#include "ast/operators.h"
#include "numbers/number.h"

namespace bq::numbers {

// Two integers as integers; otherwise by value as two floats compare, the integer as the
// nearest float (so -0.0, 0.0 and the integer 0 are all equivalent, and writing 0 or 0.0 never
// changes an answer).
std::weak_ordering number_ordering(Number a, Number b);

// One of the two arguments, unchanged; on a tie both give their first argument.
Number number_min(Number a, Number b);
Number number_max(Number a, Number b);

// == and != are numeric equality; the orderings follow number_ordering, so exactly one of
// <, == and > holds for any two numbers.
bool compare_numbers(ast::ComparisonOp op, Number a, Number b);

// Integer operands of float functions are converted to the nearest float. neg and abs of the
// most negative integer, and ceil and floor of floats outside the 64-bit range, give floats.
std::optional<Number> number_unary_op(ast::UnaryNumericOp op, Number n);

// The operator on a float as the C math library computes it (NaN or an infinity where it
// gives one): the one definition of each operator's mathematics, which number_unary_op and
// the engine's finite-float primitives (egraph/finite_float_primitives.cpp) each restrict to
// the arguments and results they admit.
double float_unary_op(ast::UnaryNumericOp op, double x);

std::optional<Number> number_binary_op(ast::BinaryNumericOp op, Number a, Number b);

}  // namespace bq::numbers
