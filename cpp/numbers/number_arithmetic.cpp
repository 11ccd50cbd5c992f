/*
 * Computes on numbers that are either 64-bit integers or floats. The binary and unary entry points
 * first try an exact integer path, then fall back to doubles, and pass float results through a
 * filter that turns NaN into an empty optional. Unary operators share one table of float
 * mathematics, while min, max and the four order comparisons all rest on a single ordering
 * function. Nothing here keeps state between calls.
 */
#include "numbers/number_arithmetic.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "support/internal_error.h"

namespace bq::numbers {

namespace {

// 2^63: the first float above every 64-bit integer (and minus it, the most negative one).

// A float result: NaN is no result.
std::optional<Number> float_result(double x) {
  if (std::isnan(x)) return std::nullopt;
  return Number::floating(x);
}

// An integral float as an integer when it fits, else the float itself.
Number integral(double x) {
  // The upper bound is strict because 2^63 does not fit a signed 64-bit integer and casting it
  // would be undefined; -2^63 does fit, so the lower bound is inclusive.
  if (x >= -kTwoPow63 && x < kTwoPow63) return Number::integer(static_cast<std::int64_t>(x));
  return Number::floating(x);
}

// Exact integer power by repeated squaring; nothing on overflow.
std::optional<std::int64_t> exact_power(std::int64_t base, std::uint32_t exponent) {
  // For 3 to the 5th (binary 101) the result becomes 3, the base goes 9 then 81, and the last bit
  // gives 3 * 81 = 243. An exponent of 0 gives 1 for any base.
  std::int64_t result = 1;
  while (exponent != 0) {
    if ((exponent & 1) != 0 && __builtin_mul_overflow(result, base, &result)) return std::nullopt;
    exponent >>= 1;
    // Squares only while bits remain: 2^32 to the power 1 is already complete here, and squaring
    // the base once more would overflow and reject a result that fits.
    if (exponent != 0 && __builtin_mul_overflow(base, base, &base)) return std::nullopt;
  }
  return result;
}

// `exact` returns true on overflow, like the compiler builtins, and only then is the operation
// redone on doubles: the largest integer plus 1 becomes 9223372036854775808.0.
template <class Exact, class Inexact>
Number integer_or_float(std::int64_t a, std::int64_t b, Exact exact, Inexact inexact) {
  std::int64_t out;
  if (!exact(a, b, &out)) return Number::integer(out);
  return Number::floating(inexact(static_cast<double>(a), static_cast<double>(b)));
}

}  // namespace

std::weak_ordering number_ordering(Number a, Number b) {
  if (a.is_integer() && b.is_integer()) return a.as_integer() <=> b.as_integer();
  // Rounding makes mixed ties possible: the integer 2^53 + 1 is equivalent to the float 2^53,
  // though it is greater than the integer 2^53. Equivalence is therefore not transitive across the
  // two kinds.
  const std::partial_ordering order = a.to_f64() <=> b.to_f64();
  if (order == std::partial_ordering::unordered)
    support::throw_internal_error("partial_cmp failed for non-NaN value");
  return order == std::partial_ordering::less      ? std::weak_ordering::less
         : order == std::partial_ordering::greater ? std::weak_ordering::greater
                                                   : std::weak_ordering::equivalent;
}

// The strict test keeps `a` on a tie, so the minimum of 0 and -0.0 is the integer 0; `number_max`
// needs >= for the same effect.
Number number_min(Number a, Number b) { return number_ordering(a, b) > 0 ? b : a; }

Number number_max(Number a, Number b) { return number_ordering(a, b) >= 0 ? a : b; }

bool compare_numbers(ast::ComparisonOp op, Number a, Number b) {
  using Op = ast::ComparisonOp;
  switch (op) {
    case Op::Eql:
      // Equality goes to the operator of Number itself, not through `number_ordering`.
      return a == b;
    case Op::Neq:
      return !(a == b);
    case Op::Leq:
      return number_ordering(a, b) <= 0;
    case Op::Geq:
      return number_ordering(a, b) >= 0;
    case Op::Lt:
      return number_ordering(a, b) < 0;
    case Op::Gt:
      return number_ordering(a, b) > 0;
  }
  return false;
}

std::optional<Number> number_unary_op(ast::UnaryNumericOp op, Number n) {
  using Op = ast::UnaryNumericOp;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  // Integers stay exact where the operator keeps them whole; everything else is computed on
  // the nearest float.
  if (n.is_integer()) {
    const std::int64_t i = n.as_integer();
    // Returned before any conversion, since a trip through double would round integers beyond
    // 2^53.
    if (op == Op::Ceil || op == Op::Floor) return n;
    // The most negative integer has no positive counterpart in 64 bits, so it skips both exact
    // branches and is negated as a float.
    if (op == Op::Neg && i != kMin) return Number::integer(-i);
    if (op == Op::Abs && i != kMin) return Number::integer(i < 0 ? -i : i);
  }
  const double x = float_unary_op(op, n.to_f64());
  // The ceiling of 2.5 becomes the integer 3, while that of 1e300 stays a float.
  if (op == Op::Ceil || op == Op::Floor) return integral(x);
  // The square root of -1 is NaN and gives nothing; the logarithm of 0 is minus infinity and is
  // kept.
  return float_result(x);
}

double float_unary_op(ast::UnaryNumericOp op, double x) {
  using Op = ast::UnaryNumericOp;
  switch (op) {
    case Op::Neg:
      return -x;
    case Op::Abs:
      return std::fabs(x);
    case Op::Sqrt:
      return std::sqrt(x);
    case Op::Sin:
      return std::sin(x);
    case Op::Cos:
      return std::cos(x);
    case Op::Tan:
      return std::tan(x);
    case Op::Asin:
      return std::asin(x);
    case Op::Acos:
      return std::acos(x);
    case Op::Atan:
      return std::atan(x);
    case Op::Sinh:
      return std::sinh(x);
    case Op::Cosh:
      return std::cosh(x);
    case Op::Tanh:
      return std::tanh(x);
    case Op::Asinh:
      return std::asinh(x);
    case Op::Acosh:
      return std::acosh(x);
    // At 1 the quotient is infinite and at -1 it is -1, giving plus and minus infinity; beyond
    // them, as at 2, log1p(-4) is NaN.
    case Op::Atanh:
      // Not the library's atanh: the rounding of this form is the one results are pinned to.
      return 0.5 * std::log1p(2.0 * x / (1.0 - x));
    case Op::Exp:
      return std::exp(x);
    case Op::Ln:
      return std::log(x);
    case Op::Log10:
      return std::log10(x);
    case Op::Log2:
      return std::log2(x);
    case Op::Ceil:
      return std::ceil(x);
    case Op::Floor:
      return std::floor(x);
  }
  support::throw_internal_error("a unary numeric operator without its mathematics");
}

std::optional<Number> number_binary_op(ast::BinaryNumericOp op, Number a, Number b) {
  using Op = ast::BinaryNumericOp;
  const bool integers = a.is_integer() && b.is_integer();
  const double x = a.to_f64();
  const double y = b.to_f64();
  switch (op) {
    case Op::Add:
      if (!integers) return float_result(x + y);
      return integer_or_float(
          a.as_integer(), b.as_integer(),
          [](auto p, auto q, auto* r) { return __builtin_add_overflow(p, q, r); },
          [](double p, double q) { return p + q; });
    case Op::Sub:
      if (!integers) return float_result(x - y);
      return integer_or_float(
          a.as_integer(), b.as_integer(),
          [](auto p, auto q, auto* r) { return __builtin_sub_overflow(p, q, r); },
          [](double p, double q) { return p - q; });
    case Op::Mul:
      if (!integers) return float_result(x * y);
      return integer_or_float(
          a.as_integer(), b.as_integer(),
          [](auto p, auto q, auto* r) { return __builtin_mul_overflow(p, q, r); },
          [](double p, double q) { return p * q; });
    case Op::Div:
      // Division gives a float even for integers: 6 / 3 is 2.0, 1 / 0 is infinity, and 0 / 0 is no
      // result.
      return float_result(x / y);
    case Op::Rem:
      // Both excluded cases are undefined for integer %. In fmod a zero divisor yields NaN, hence
      // no result, and the smallest integer by -1 yields a float zero.
      if (integers && b.as_integer() != 0 &&
          !(a.as_integer() == std::numeric_limits<std::int64_t>::min() && b.as_integer() == -1)) {
        // The sign follows the dividend, as in fmod: -7 % 3 is -1.
        return Number::integer(a.as_integer() % b.as_integer());
      }
      return float_result(std::fmod(x, y));
    case Op::Pow:
      // The bounds are what the unsigned 32-bit exponent of `exact_power` can hold; a negative
      // exponent goes to floats, so 2 ** -1 is 0.5.
      if (integers && b.as_integer() >= 0 && b.as_integer() <= std::int64_t{0xFFFFFFFF}) {
        if (auto exact = exact_power(a.as_integer(), static_cast<std::uint32_t>(b.as_integer())))
          return Number::integer(*exact);
      }
      return float_result(std::pow(x, y));
    case Op::Min:
      return number_min(a, b);
    case Op::Max:
      return number_max(a, b);
  }
  return std::nullopt;
}

}  // namespace bq::numbers
