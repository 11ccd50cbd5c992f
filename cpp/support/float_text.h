// Texts of 64-bit floats built from their shortest round-trip digits (the fewest decimal
// digits that read back to the same double).
#pragma once

#include <optional>
#include <string>

namespace bq::support {

// The shortest round-trip digits of a finite double: value = ±d1.d2d3... × 10^exponent.
// Zero has the digits "0" and exponent 0. Trailing zeros are never part of `digits`.
struct ShortestDecimal {
  bool negative = false;  // the sign bit, so negative zero is negative
  std::string digits;
  int exponent = 0;  // decimal exponent of the first digit
};

// Precondition: `value` is finite (infinities and NaN have no digits).
ShortestDecimal shortest_decimal(double value);

// Positional text of the shortest digits without exponent: "1", "0.5", "-3", "1" followed
// by 21 zeros for 1e21, "0.00001" for 1e-5. Integral values get no fractional part; NaN is
// "NaN", the infinities "inf" and "-inf", negative zero "-0".
std::string plain_float_text(double value);

// The debug form: exponent form ("1e16", "1.5e-5") when the magnitude is at least 1e16 or is
// non-zero and below 1e-4, otherwise positional with at least one fractional digit ("1.0",
// "0.0001", "-0.0"). With a precision, exactly that many fractional digits in positional form.
// NaN is "NaN", the infinities "inf" and "-inf".
std::string debug_float_text(double value, std::optional<int> precision = std::nullopt);
void append_debug_float_text(std::string& out, double value,
                             std::optional<int> precision = std::nullopt);

}  // namespace bq::support
