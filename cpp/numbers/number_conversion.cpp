/*
 * Converts numbers to machine integers by testing range and wholeness before each cast from a
 * float, and returns failures as error values. The two unsigned conversions share one float check
 * but report negative integers with different errors.
 */
#include "numbers/number_conversion.h"

#include <cmath>
#include <string>

namespace bq::numbers {

namespace {

constexpr double kTwoPow64 = 18446744073709551616.0;

ast::ConversionError float_not_convertible(double x, const char* to) {
  return ast::ConversionError::CouldNotConvertValue{
      "floating point number " + number_text(Number::floating(x)), to};
}

// An exact integer in [0, 2^64): the float is refused otherwise (2^64 itself included, which a
// saturating cast would take for the largest unsigned integer).
std::expected<std::uint64_t, ast::ConversionError> float_to_unsigned(double x, const char* to) {
  // The range tests must precede the cast, which is undefined outside the target range. NaN fails
  // the first comparison, -0.0 passes and becomes 0, and 2.5 is refused because it truncates to 2.
  if (x >= 0.0 && x < kTwoPow64 && std::trunc(x) == x) return static_cast<std::uint64_t>(x);
  return std::unexpected(float_not_convertible(x, to));
}

}  // namespace

std::expected<std::int64_t, ast::ConversionError> number_to_i64(Number n) {
  if (n.is_integer()) return n.as_integer();
  const double x = n.as_float();
  // -2^63 is accepted and 2^63 refused, as the signed range is not symmetric.
  if (x >= -kTwoPow63 && x < kTwoPow63 && std::trunc(x) == x) return static_cast<std::int64_t>(x);
  return std::unexpected(float_not_convertible(x, "i64"));
}

std::expected<std::size_t, ast::ConversionError> number_to_usize(Number n) {
  if (n.is_float()) return float_to_unsigned(n.as_float(), "usize");
  if (n.as_integer() < 0) {
    return std::unexpected(
        ast::ConversionError::CouldNotConvertValue{"negative integer " + number_text(n), "usize"});
  }
  return static_cast<std::size_t>(n.as_integer());
}

std::expected<std::uint64_t, ast::ConversionError> number_to_u64(Number n) {
  if (n.is_float()) return float_to_unsigned(n.as_float(), "u64");
  if (n.as_integer() < 0) {
    return std::unexpected(
        ast::ConversionError::ValueOutOfRange{number_text(n), "non-negative integers"});
  }
  // Integers reach only 2^63 - 1, so larger results come from the float branch: the float 2^63
  // converts to 9223372036854775808.
  return static_cast<std::uint64_t>(n.as_integer());
}

std::expected<Number, ast::ConversionError> number_from_f64(double value) {
  if (std::isnan(value)) return std::unexpected(ast::nan_conversion_error());
  return Number::floating(value);
}

}  // namespace bq::numbers
