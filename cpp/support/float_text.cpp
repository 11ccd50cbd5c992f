/*
 * Writes doubles as decimal text in a plain and a debug form. Both deal with NaN and the
 * infinities first, because `shortest_decimal` accepts only finite values, then write the sign
 * themselves and lay out the unsigned digits. A debug text with a precision skips the shortest
 * digits and formats the value directly.
 */
#include "support/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>
#include <system_error>
#include <vector>

#include "support/internal_error.h"

namespace bq::support {
namespace {

// Appends the positional digits of `d` (no sign); integral values get ".0" when asked.
void append_positional(std::string& out, const ShortestDecimal& d, bool force_fraction) {
  const int count = static_cast<int>(d.digits.size());
  // The exponent is the power of ten of the first digit, so it alone places the point.
  if (d.exponent >= 0) {
    const int integer_digits = d.exponent + 1;
    // Digits "15" with exponent 3 need four integer places, so two zeros follow: 1500.
    if (count <= integer_digits) {
      out += d.digits;
      out.append(static_cast<std::size_t>(integer_digits - count), '0');
      if (force_fraction) out += ".0";
    } else {
      // Digits "1234" with exponent 1 split after two: 12.34.
      out.append(d.digits, 0, static_cast<std::size_t>(integer_digits));
      out += '.';
      out.append(d.digits, static_cast<std::size_t>(integer_digits));
    }
  } else {
    out += "0.";
    // Digit "5" with exponent -3 takes two zeros after the point: 0.005.
    out.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    out += d.digits;
  }
}

// Digits "15" with exponent -7 give "1.5e-7"; a positive exponent gets no plus sign.
void append_exponent_form(std::string& out, const ShortestDecimal& d) {
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out.append(d.digits, 1);
  }
  out += 'e';
  out += std::to_string(d.exponent);
}

// NaN and the infinities; true when `value` was one of them.
bool append_special(std::string& out, double value) {
  if (std::isnan(value)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(value)) {
    out += value < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

}  // namespace

ShortestDecimal shortest_decimal(double value) {
  check_invariant(std::isfinite(value), "shortest digits asked of a non-finite float");
  ShortestDecimal result;
  // The sign bit, unlike a comparison with zero, also keeps the sign of -0.0.
  result.negative = std::signbit(value);
  char buffer[64];
  // Shortest round-trip digits in scientific form: "d.ddde±XX".
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                                    std::chars_format::scientific);
  check_invariant(error == std::errc(), "float text does not fit its buffer");
  const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
  const std::size_t e = text.find('e');
  for (char c : text.substr(0, e))
    if (c != '.') result.digits += c;
  int exponent = 0;
  // `from_chars` rejects a leading plus, so "e+03" is read from the "0", while "e-07" is read from
  // its minus.
  std::from_chars(text.data() + e + (text[e + 1] == '+' ? 2 : 1), text.data() + text.size(),
                  exponent);
  result.exponent = exponent;
  while (result.digits.size() > 1 && result.digits.back() == '0') result.digits.pop_back();
  if (result.digits == "0") result.exponent = 0;
  return result;
}

// No exponent is ever written: 3.0 gives "3" and 1e20 gives a one and twenty zeros.
std::string plain_float_text(double value) {
  std::string out;
  if (append_special(out, value)) return out;
  const ShortestDecimal d = shortest_decimal(value);
  if (d.negative) out += '-';
  append_positional(out, d, /*force_fraction=*/false);
  return out;
}

void append_debug_float_text(std::string& out, double value, std::optional<int> precision) {
  if (append_special(out, value)) return;
  if (precision) {
    const int digits = *precision < 0 ? 0 : *precision;
    // The largest double has 309 integer digits, so 400 beyond the fraction leaves room for sign
    // and point.
    std::vector<char> buffer(static_cast<std::size_t>(digits) + 400);
    auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                      std::chars_format::fixed, digits);
    check_invariant(error == std::errc(), "float text does not fit its buffer");
    out.append(buffer.data(), end);
    return;
  }
  const ShortestDecimal d = shortest_decimal(value);
  if (d.negative) out += '-';
  const double magnitude = std::fabs(value);
  // 1e16 becomes "1e16" and 0.00001 "1e-5", while 0.0001 stays positional; zero is excepted from
  // the lower bound and gives "0.0".
  if (magnitude >= 1e16 || (magnitude != 0 && magnitude < 1e-4))
    append_exponent_form(out, d);
  else
    append_positional(out, d, /*force_fraction=*/true);
}

std::string debug_float_text(double value, std::optional<int> precision) {
  std::string out;
  append_debug_float_text(out, value, precision);
  return out;
}

}  // namespace bq::support
