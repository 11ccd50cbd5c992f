// The conversion's steps shared by its source files (not part of the layer's interface).
#pragma once

#include <cmath>
#include <expected>
#include <optional>

#include "values/function_to_ommx.h"

namespace bq::values::detail {

// One level of the conversion, as a step of a depth-guarded traversal.
OmmxConversion convert_function(const FunctionRepr& f);

// Floats below this in magnitude convert to 0.
inline constexpr double kZeroConstantBound = 2.220446049250313e-16;  // 2^-52

// The integer 0 and floats below 2^-52 in magnitude. Inline: the conversion and the record
// products ask it of every coefficient.
inline bool converts_to_zero(Number n) {
  return n.is_integer() ? n.as_integer() == 0 : std::fabs(n.as_float()) < kZeroConstantBound;
}

// A constant: the zero function for 0 (and floats below 2^-52 in magnitude), else a constant.
OmmxConversion convert_constant(Number n);

// A sum built directly into one term map, when every term is a variable, a constant or a
// product of constants and at most two variables; nothing when some term is not.
std::expected<std::optional<ommx::Function>, ast::ConversionError> convert_simple_sum(
    const FunctionRepr::Sum& sum);

// A checked result of the OMMX algebra as a conversion.
inline OmmxConversion checked(ommx::FunctionResult r) {
  if (!r) return std::unexpected(coefficient_conversion_error(r.error()));
  return std::move(*r);
}

}  // namespace bq::values::detail
