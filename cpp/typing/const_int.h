// Constant evaluation of integer expressions, as the type rewrite steps need it (a range of
// naturals below the constant 2 is the binary type).
#pragma once

#include <cstdint>
#include <optional>

#include "typing/type_terms.h"

namespace bq::typing {

// The value of an integer literal, of a signature-annotated expression (its body), of the
// negation or absolute value of a value, and of +, -, *, /, %, **, min and max of two values,
// in checked 64-bit arithmetic. Absent for an overflow, a division or remainder by zero or of
// the smallest integer by -1, a negative exponent, and every other expression. Division
// truncates toward zero; the remainder takes the dividend's sign; x ** 0 is 1.
std::optional<std::int64_t> eval_const_int_expr(const LocatedExpr& expr);

// x ** e by squaring with checked multiplications (O(log e)); absent on overflow or e < 0.
std::optional<std::int64_t> checked_int_pow(std::int64_t base, std::int64_t exponent);

}  // namespace bq::typing
