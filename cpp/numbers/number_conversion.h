// Numbers as machine integers and floats as numbers. A float converts to an integer only
// when it is exactly an integer of the target range; the errors name the number as the user
// wrote it ("floating point number 2.5").
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>

#include "ast/conversion_error.h"
#include "numbers/number.h"

namespace bq::numbers {

std::expected<std::int64_t, ast::ConversionError> number_to_i64(Number n);
// A negative integer: "negative integer -1" cannot become "usize".
std::expected<std::size_t, ast::ConversionError> number_to_usize(Number n);
// A negative integer is out of the range "non-negative integers".
std::expected<std::uint64_t, ast::ConversionError> number_to_u64(Number n);

// NaN is refused ("the float `nan`"); every other float, infinities included, is a Float.
std::expected<Number, ast::ConversionError> number_from_f64(double value);

}  // namespace bq::numbers
