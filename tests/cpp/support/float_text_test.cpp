/*
 * Pins the text made for doubles against literal strings, so a change of even one character fails.
 * A table covers the debug and plain forms, built strings cover plain text too long for it, and a
 * further table covers the debug form at a given precision. The digits and exponent are checked
 * apart, by reading them back as a double.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "support/float_text.h"

namespace {

using bq::support::debug_float_text;
using bq::support::plain_float_text;
using bq::support::shortest_decimal;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A null `plain` marks a value whose plain text runs to hundreds of characters; the next test
// builds those.
struct FloatCase {
  double value;
  const char* debug;
  const char* plain;
};

TEST(FloatText, DebugAndPlainForms) {
  // Rows sit on both sides of the debug form's switch to an exponent: 0.0001 and
  // 9999999999999998.0 are written out, 9.5e-5 and 1e16 are not.
  const FloatCase cases[] = {
      {1.0, "1.0", "1"},
      {2.0, "2.0", "2"},
      {100.0, "100.0", "100"},
      {0.5, "0.5", "0.5"},
      {0.25, "0.25", "0.25"},
      {-3.5, "-3.5", "-3.5"},
      {-3.0, "-3.0", "-3"},
      {0.0, "0.0", "0"},
      {-0.0, "-0.0", "-0"},
      {0.0001, "0.0001", "0.0001"},
      {0.00001, "1e-5", "0.00001"},
      {1.5e-5, "1.5e-5", "0.000015"},
      {1e-6, "1e-6", "0.000001"},
      {9.5e-5, "9.5e-5", "0.000095"},
      {1e-7, "1e-7", "0.0000001"},
      {1e-20, "1e-20", "0.00000000000000000001"},
      {1e20, "1e20", "100000000000000000000"},
      {-2.5e-7, "-2.5e-7", "-0.00000025"},
      {1e15, "1000000000000000.0", "1000000000000000"},
      {1e16, "1e16", "10000000000000000"},
      {1.2345e20, "1.2345e20", "123450000000000000000"},
      {1e21, "1e21", "1000000000000000000000"},
      {9999999999999998.0, "9999999999999998.0", "9999999999999998"},
      {0.1, "0.1", "0.1"},
      {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
      {123.456, "123.456", "123.456"},
      {1.7976931348623157e308, "1.7976931348623157e308", nullptr},
      {5e-324, "5e-324", nullptr},
      {kInf, "inf", "inf"},
      {-kInf, "-inf", "-inf"},
      {kNaN, "NaN", "NaN"},
  };
  for (const FloatCase& c : cases) {
    EXPECT_EQ(debug_float_text(c.value), c.debug) << c.debug;
    if (c.plain) {
      EXPECT_EQ(plain_float_text(c.value), c.plain) << c.debug;
    }
  }
}

TEST(FloatText, PlainTextOfExtremeMagnitudesHasAllItsZeros) {
  // The 5 stands at the 324th decimal place, after 323 zeros; the largest double has 309 digits,
  // 17 of them given and 292 zeros.
  EXPECT_EQ(plain_float_text(5e-324), "0." + std::string(323, '0') + "5");
  EXPECT_EQ(plain_float_text(1.7976931348623157e308), "17976931348623157" + std::string(292, '0'));
}

TEST(FloatText, PrecisionGivesExactlyThatManyFractionalDigits) {
  struct Case {
    double value;
    int precision;
    const char* text;
  };
  // A precision keeps 1e16 out of exponent form, leaves NaN and infinities unchanged, and rounds
  // the tie 0.5 to the even 0.
  const Case cases[] = {
      {1.0, 2, "1.00"},   {2.345, 1, "2.3"},  {1e16, 1, "10000000000000000.0"},
      {-0.0, 2, "-0.00"}, {0.5, 0, "0"},      {1e-5, 3, "0.000"},
      {kNaN, 3, "NaN"},   {-kInf, 3, "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(debug_float_text(c.value, c.precision), c.text) << c.text;
}

TEST(FloatText, ShortestDigitsReadBack) {
  const double values[] = {0.1, 1.0 / 3.0, 6.02214076e23, 2.2250738585072014e-308, 4.35, 1e-7};
  for (double v : values) {
    const auto d = shortest_decimal(v);
    // The exponent belongs to the first digit: 4.35 gives "435" and 0, read back as "4.35e0".
    const std::string text =
        d.digits.substr(0, 1) + "." + d.digits.substr(1) + "e" + std::to_string(d.exponent);
    EXPECT_EQ(std::stod(text), v) << text;
    EXPECT_NE(d.digits.back(), '0');
  }
  // Zero is apart because its only digit is the '0' refused above; -0.0 == 0.0, so the sign needs
  // its own check.
  const auto zero = shortest_decimal(-0.0);
  EXPECT_TRUE(zero.negative);
  EXPECT_EQ(zero.digits, "0");
  EXPECT_EQ(zero.exponent, 0);
}

}  // namespace
