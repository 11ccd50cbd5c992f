// Arithmetic functions into OMMX functions. Sums of variables, constants and products of at
// most two variables with constants are built in one pass into one term map; other shapes
// expand through the OMMX function algebra. Parts that must be constants (divisors, operands
// of unary functions other than negation, min and max terms, non-integer powers) are reduced
// to one coefficient. Every coefficient is checked: infinity, NaN and exactly 0 are TE 509.
#pragma once

#include <cstdint>
#include <expected>

#include "ast/conversion_error.h"
#include "ommx/function.h"
#include "values/function_repr.h"

namespace bq::values {

using OmmxConversion = std::expected<ommx::Function, ast::ConversionError>;

// Consumes `f`. Trees of any depth convert (deep ones on a large stack).
OmmxConversion function_to_ommx(FunctionRepr&& f);
// The same conversion of a function the caller keeps.
OmmxConversion function_to_ommx(const FunctionRepr& f);

// The coefficient of a constant function; the zero function and functions of decision
// variables are refused (TE 500).
std::expected<ommx::Coefficient, ast::ConversionError> require_constant_coefficient(
    const ommx::Function& f);

// f to the power n by repeated squaring (n = 0 gives the constant 1).
OmmxConversion ommx_function_power(ommx::Function f, std::uint32_t n);

// TE 509 with the reason why a float cannot be a coefficient.
ast::ConversionError coefficient_conversion_error(ommx::CoefficientError error);

}  // namespace bq::values
