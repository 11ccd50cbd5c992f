/*
 * Turns a double into text in two layouts that share one source of digits. Both public functions
 * first settle NaN and the infinities, then take the sign from the sign bit and handle zero, so
 * the digit code sees just finite, non-zero values and works on their magnitude. The layouts
 * differ in whole numbers, which gain ".0" in the debug form, and in very small or large
 * magnitudes, where that form switches to an exponent.
 */
#include "ommx/float_text.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string_view>

namespace bq::ommx {
namespace {

// The shortest round-trip digits of a finite, non-zero |value| and its decimal exponent:
// |value| = 0.d1d2d3... * 10^(point), i.e. `point` digits stand before the decimal point.
struct Digits {
  std::string digits;
  int point = 0;
};

Digits shortest_digits(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, std::fabs(value),
                              std::chars_format::scientific);
  std::string_view text(buffer, static_cast<std::size_t>(result.ptr - buffer));
  const auto e = text.find('e');
  Digits out;
  for (char c : text.substr(0, e)) {
    if (c != '.') out.digits.push_back(c);
  }
  // Scientific text has one digit before its point, hence the added 1: 1500 gives "1.5e+03", so
  // digits "15" and point 4.
  out.point = std::atoi(std::string(text.substr(e + 1)).c_str()) + 1;
  while (out.digits.size() > 1 && out.digits.back() == '0') out.digits.pop_back();
  return out;
}

// Null means the value is finite and the caller goes on to the digits.
const char* special_text(double value) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
  return nullptr;
}

// Three cases by where the point falls: digits "5" with point -1 give "0.05", "15" with point 4
// gives "1500", and "15" with point 1 gives "1.5".
std::string positional(const Digits& d) {
  std::string out;
  const int n = static_cast<int>(d.digits.size());
  if (d.point <= 0) {
    out = "0.";
    out.append(static_cast<std::size_t>(-d.point), '0');
    out += d.digits;
  } else if (d.point >= n) {
    out = d.digits;
    out.append(static_cast<std::size_t>(d.point - n), '0');
  } else {
    out = d.digits.substr(0, static_cast<std::size_t>(d.point));
    out += '.';
    out += d.digits.substr(static_cast<std::size_t>(d.point));
  }
  return out;
}

}  // namespace

std::string plain_float_text(double value) {
  if (const char* special = special_text(value)) return special;
  // The sign bit is read because a comparison with zero would miss -0.0.
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0.0) return sign + "0";
  return sign + positional(shortest_digits(value));
}

std::string debug_float_text(double value) {
  if (const char* special = special_text(value)) return special;
  const std::string sign = std::signbit(value) ? "-" : "";
  if (value == 0.0) return sign + "0.0";
  const double magnitude = std::fabs(value);
  const Digits d = shortest_digits(value);
  if (magnitude < 1e-4 || magnitude >= 1e16) {
    std::string out = sign + d.digits.substr(0, 1);
    // The exponent counts from the first digit, so it is one less than point: 1.5e20 has point 21.
    if (d.digits.size() > 1) out += "." + d.digits.substr(1);
    return out + "e" + std::to_string(d.point - 1);
  }
  std::string out = sign + positional(d);
  if (out.find('.') == std::string::npos) out += ".0";
  return out;
}

}  // namespace bq::ommx
