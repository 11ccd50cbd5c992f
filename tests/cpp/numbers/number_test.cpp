/*
 * Checks a number value that holds either a 64-bit integer or a double: its texts, arithmetic,
 * comparisons, hashes and conversions. Most tests are tables whose rows give operands and an
 * expected text, and a loop runs the operation on each row. Arithmetic results pass through
 * shown(), so a row fixes both the value and its kind. An operation with no numeric answer yields
 * an empty optional, while infinities count as ordinary numbers. Conversions pass through
 * outcome(), which turns success or refusal into text.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "numbers/number.h"
#include "numbers/number_arithmetic.h"
#include "numbers/number_conversion.h"
#include "support/debug_writer.h"
#include "support/internal_error.h"

namespace bq::numbers {
namespace {

using ast::BinaryNumericOp;
using ast::ComparisonOp;
using ast::UnaryNumericOp;

// 2^63 - 1 has no exact double: converted to a float it rounds up to 2^63, so it can equal a float
// that is one larger.
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
// Exact as a double, but its opposite, 2^63, is one past kMax and so has no integer form.
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
const double kInf = std::numeric_limits<double>::infinity();

// I(3) and F(3.0) are equal in value but differ in debug text. F throws on NaN, so no row can use
// one as an operand.
Number I(std::int64_t v) { return Number::integer(v); }
Number F(double v) { return Number::floating(v); }

// The debug form names the kind, so comparing texts also checks Integer against Float.
std::string shown(std::optional<Number> n) {
  // An empty optional gets its own text, so one column can expect either a number or its absence.
  // A plain Number converts to the parameter, so operands can be shown too.
  return n ? support::debug_string(*n) : std::string("no result");
}

TEST(Number, DisplayAndDebugForms) {
  struct Case {
    Number n;
    const char* display;
    const char* debug;
  };
  // The display text drops the kind and the exponent: F(3.0) reads "3" just like I(3), and 1e20 is
  // written out in full.
  const Case cases[] = {
      {I(3), "3", "Integer(3)"},
      {I(-9), "-9", "Integer(-9)"},
      {F(0.5), "0.5", "Float(0.5)"},
      {F(3.0), "3", "Float(3.0)"},
      {F(1e20), "100000000000000000000", "Float(1e20)"},
      {F(kInf), "inf", "Float(inf)"},
      {F(-kInf), "-inf", "Float(-inf)"},
      {F(2.5e-7), "0.00000025", "Float(2.5e-7)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(number_text(c.n), c.display);
    EXPECT_EQ(shown(c.n), c.debug);
  }
  EXPECT_EQ(number_kind_name(I(1)), "integer");
  EXPECT_EQ(number_kind_name(F(1)), "float");
}

// NaN is refused on both routes: Number::floating throws, number_from_f64 returns an error.
// Infinity passes, so the second route does not demand a finite value.
TEST(Number, NaNNeverBecomesANumber) {
  EXPECT_THROW(F(std::nan("")), support::InternalError);
  auto refused = number_from_f64(std::nan(""));
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(ast::conversion_error_message(refused.error()),
            "Could not convert value from the float `nan` to a number a model can hold");
  EXPECT_EQ(shown(number_from_f64(kInf).value()), "Float(inf)");
}

// Undefined results such as inf - inf or 5 rem 0 are an empty optional rather than NaN, but 1 / 0
// is inf and counts as a result. On a tie Min and Max give back the first operand: min(1, 1.0) is
// Integer(1), min(1.0, 1) is Float(1.0).
TEST(Number, BinaryOperators) {
  using Op = BinaryNumericOp;
  struct Case {
    Op op;
    Number a;
    Number b;
    const char* result;
  };
  // Add, Sub and Mul stay integers while the result fits: kMax + 1 becomes a float. Div gives a
  // float even for 6 / 3. Rem takes the sign of the left operand, so -7 rem 2 is -1 and 7 rem -2
  // is 1. For Pow, the exponent 4294967295 (2^32 - 1) still gives an integer, but 4294967296 gives
  // a float although the answer, 1, would fit.
  const Case cases[] = {
      {Op::Add, I(2), I(3), "Integer(5)"},
      {Op::Add, I(kMax), I(1), "Float(9.223372036854776e18)"},
      {Op::Add, I(2), F(0.5), "Float(2.5)"},
      {Op::Sub, I(kMin), I(1), "Float(-9.223372036854776e18)"},
      {Op::Sub, F(kInf), F(kInf), "no result"},
      {Op::Mul, I(3), I(4), "Integer(12)"},
      {Op::Mul, I(kMax), I(2), "Float(1.8446744073709552e19)"},
      {Op::Mul, F(kInf), I(0), "no result"},
      {Op::Div, I(7), I(2), "Float(3.5)"},
      {Op::Div, I(6), I(3), "Float(2.0)"},
      {Op::Div, I(1), I(0), "Float(inf)"},
      {Op::Div, I(0), I(0), "no result"},
      {Op::Rem, I(-7), I(2), "Integer(-1)"},
      {Op::Rem, I(7), I(-2), "Integer(1)"},
      {Op::Rem, I(5), I(0), "no result"},
      {Op::Rem, I(kMin), I(-1), "Float(-0.0)"},
      {Op::Rem, F(7.5), I(2), "Float(1.5)"},
      {Op::Pow, I(2), I(62), "Integer(4611686018427387904)"},
      {Op::Pow, I(2), I(64), "Float(1.8446744073709552e19)"},
      {Op::Pow, I(-2), I(63), "Integer(-9223372036854775808)"},
      {Op::Pow, I(2), I(-1), "Float(0.5)"},
      {Op::Pow, I(0), I(0), "Integer(1)"},
      {Op::Pow, I(-1), I(4294967295), "Integer(-1)"},
      {Op::Pow, I(1), I(4294967296), "Float(1.0)"},
      {Op::Pow, I(-8), F(0.5), "no result"},
      {Op::Pow, F(2), F(0.5), "Float(1.4142135623730951)"},
      {Op::Min, I(1), F(1.0), "Integer(1)"},
      {Op::Min, F(1.0), I(1), "Float(1.0)"},
      {Op::Max, I(1), F(1.0), "Integer(1)"},
      {Op::Max, F(1.0), I(1), "Float(1.0)"},
      {Op::Max, I(2), F(2.5), "Float(2.5)"},
      {Op::Min, I(2), F(2.5), "Integer(2)"},
      {Op::Min, I(0), F(-0.0), "Integer(0)"},
      {Op::Min, F(-0.0), I(0), "Float(-0.0)"},
      {Op::Max, I(0), F(-0.0), "Integer(0)"},
      {Op::Max, F(-0.0), I(0), "Float(-0.0)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(number_binary_op(c.op, c.a, c.b)), c.result)
        << ast::binary_numeric_op_name(c.op) << " " << shown(c.a) << " " << shown(c.b);
  }
}

TEST(Number, UnaryOperators) {
  using Op = UnaryNumericOp;
  struct Case {
    Op op;
    Number n;
    const char* result;
  };
  // Ceil and Floor return an integer when the result fits: -2^63 does, 2^63 does not. Sqrt gives a
  // float even for a whole answer. An infinite limit such as ln 0 is a result, but acos 2, outside
  // the domain, has none.
  const Case cases[] = {
      {Op::Neg, I(5), "Integer(-5)"},
      {Op::Neg, F(0.0), "Float(-0.0)"},
      // The most negative integer has no integer opposite: the exact value as a float.
      {Op::Neg, I(kMin), "Float(9.223372036854776e18)"},
      {Op::Abs, I(kMin), "Float(9.223372036854776e18)"},
      {Op::Abs, I(-3), "Integer(3)"},
      {Op::Abs, F(-2.5), "Float(2.5)"},
      {Op::Sqrt, I(4), "Float(2.0)"},
      {Op::Sqrt, I(-4), "no result"},
      {Op::Sqrt, F(-0.0), "Float(-0.0)"},
      {Op::Ln, I(-1), "no result"},
      {Op::Ln, I(0), "Float(-inf)"},
      {Op::Log2, I(8), "Float(3.0)"},
      {Op::Exp, I(0), "Float(1.0)"},
      {Op::Atanh, I(1), "Float(inf)"},
      {Op::Atanh, F(0.5), "Float(0.5493061443340548)"},
      {Op::Acos, I(2), "no result"},
      {Op::Ceil, F(2.1), "Integer(3)"},
      {Op::Ceil, I(7), "Integer(7)"},
      {Op::Floor, F(-2.1), "Integer(-3)"},
      // Beyond the 64-bit range the integral float stays a float.
      {Op::Ceil, F(1e300), "Float(1e300)"},
      {Op::Floor, F(-1e300), "Float(-1e300)"},
      {Op::Floor, F(9223372036854775808.0), "Float(9.223372036854776e18)"},
      {Op::Floor, F(-9223372036854775808.0), "Integer(-9223372036854775808)"},
      {Op::Ceil, F(kInf), "Float(inf)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(shown(number_unary_op(c.op, c.n)), c.result)
        << ast::unary_numeric_op_name(c.op) << " " << shown(c.n);
  }
}

TEST(Number, OrderAndComparisons) {
  using Op = ComparisonOp;
  struct Case {
    Op op;
    Number a;
    Number b;
    bool holds;
  };
  // 9007199254740993 is 2^53 + 1, which a double cannot hold. It rounds to 2^53, so against that
  // float both Geq and Leq hold; an exact comparison would make Leq false.
  const Case cases[] = {
      {Op::Eql, I(1), F(1.0), true},
      {Op::Neq, I(1), F(1.0), false},
      {Op::Eql, F(0.0), F(-0.0), true},
      {Op::Leq, F(-0.0), F(0.0), true},
      {Op::Eql, I(0), F(-0.0), true},
      // A mixed pair compares by value, as two floats do: -0.0 is neither below nor above 0.
      {Op::Leq, I(0), F(-0.0), true},
      {Op::Geq, I(0), F(-0.0), true},
      {Op::Lt, F(-0.0), I(0), false},
      {Op::Gt, F(-0.0), I(0), false},
      {Op::Lt, I(0), F(-0.0), false},
      {Op::Neq, F(-0.0), I(0), false},
      {Op::Geq, I(9007199254740993), F(9007199254740992.0), true},
      {Op::Leq, I(9007199254740993), F(9007199254740992.0), true},
      {Op::Lt, I(kMax), I(kMin), false},
      {Op::Gt, F(kInf), I(kMax), true},
      {Op::Lt, F(-kInf), I(kMin), true},
      {Op::Lt, I(-1), F(-0.5), true},
      {Op::Gt, I(2), F(1.5), true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(compare_numbers(c.op, c.a, c.b), c.holds)
        << ast::comparison_op_name(c.op) << " " << shown(c.a) << " " << shown(c.b);
  }
}

TEST(Number, EqualNumbersHashAlike) {
  // Hash tables need equal keys to hash alike, so the hash must merge what equality merges: the
  // two kinds, both zeros, and kMax with the float 2^63 it rounds to.
  const std::pair<Number, Number> equal[] = {
      {I(3), F(3.0)}, {F(0.0), F(-0.0)}, {I(0), F(-0.0)}, {I(kMax), F(9223372036854775808.0)}};
  for (const auto& [a, b] : equal) {
    EXPECT_TRUE(a == b);
    EXPECT_EQ(number_hash_bits(a), number_hash_bits(b));
    EXPECT_EQ(hash_number(a), hash_number(b));
  }
  // identical is stricter than ==: it tells apart the kind and the sign of zero.
  EXPECT_FALSE(identical(I(3), F(3.0)));
  EXPECT_FALSE(identical(F(0.0), F(-0.0)));
  EXPECT_FALSE(I(3) == F(3.5));
  EXPECT_NE(hash_number(I(1)), hash_number(I(2)));
}

// The conversions' outcomes as texts: the value, or the error's message.
template <class T>
std::string outcome(const std::expected<T, ast::ConversionError>& r) {
  return r ? std::to_string(*r) : ast::conversion_error_message(r.error());
}

TEST(Number, MachineIntegers) {
  struct Case {
    Number n;
    const char* i64;
    const char* u64;
    const char* usize;
  };
  // A float converts only when it is whole and in range, so -0.0 gives 0 and 2.5 is refused by all
  // three. 18446744073709549568 is 2^64 - 2048, the largest double below 2^64, and still fits the
  // unsigned targets.
  const Case cases[] = {
      {I(3), "3", "3", "3"},
      {F(3.0), "3", "3", "3"},
      {F(-0.0), "0", "0", "0"},
      {I(-1), "-1", "Value `-1` is out of the valid range: non-negative integers",
       "Could not convert value from negative integer -1 to usize"},
      {F(2.5), "Could not convert value from floating point number 2.5 to i64",
       "Could not convert value from floating point number 2.5 to u64",
       "Could not convert value from floating point number 2.5 to usize"},
      {F(-4.0), "-4", "Could not convert value from floating point number -4 to u64",
       "Could not convert value from floating point number -4 to usize"},
      {F(-9223372036854775808.0), "-9223372036854775808",
       "Could not convert value from floating point number -9223372036854776000 to u64",
       "Could not convert value from floating point number -9223372036854776000 to usize"},
      // 2^63 and 2^64 lie just outside the ranges: refused, not saturated. Floats show their
      // shortest digits, padded with zeros.
      {F(9223372036854775808.0),
       "Could not convert value from floating point number 9223372036854776000 to i64",
       "9223372036854775808", "9223372036854775808"},
      {F(18446744073709551616.0),
       "Could not convert value from floating point number 18446744073709552000 to i64",
       "Could not convert value from floating point number 18446744073709552000 to u64",
       "Could not convert value from floating point number 18446744073709552000 to usize"},
      {F(18446744073709549568.0),
       "Could not convert value from floating point number 18446744073709550000 to i64",
       "18446744073709549568", "18446744073709549568"},
      {F(kInf), "Could not convert value from floating point number inf to i64",
       "Could not convert value from floating point number inf to u64",
       "Could not convert value from floating point number inf to usize"},
      {I(kMin), "-9223372036854775808",
       "Value `-9223372036854775808` is out of the valid range: non-negative integers",
       "Could not convert value from negative integer -9223372036854775808 to usize"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(outcome(number_to_i64(c.n)), c.i64) << shown(c.n);
    EXPECT_EQ(outcome(number_to_u64(c.n)), c.u64) << shown(c.n);
    EXPECT_EQ(outcome(number_to_usize(c.n)), c.usize) << shown(c.n);
  }
  // The two unsigned targets refuse the same value with different codes, matching their different
  // texts above.
  EXPECT_EQ(number_to_u64(I(-1)).error().code(), 501u);
  EXPECT_EQ(number_to_usize(I(-1)).error().code(), 500u);
}

}  // namespace
}  // namespace bq::numbers
