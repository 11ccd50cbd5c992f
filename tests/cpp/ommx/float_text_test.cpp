/*
 * Checks two ways of turning a double into text, one that spells out every digit and one that
 * changes to an exponent for very small or large values. Results are compared as strings, which
 * tells -0 from 0 and lets NaN be checked although it never equals itself.
 */
#include "ommx/float_text.h"

#include <gtest/gtest.h>

#include <limits>

namespace bq::ommx {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(FloatText, PlainFormNeverUsesAnExponent) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1.0, "1"},
      {1.5, "1.5"},
      {-2.0, "-2"},
      {0.0, "0"},
      {-0.0, "-0"},
      {1e-7, "0.0000001"},
      {1e20, "100000000000000000000"},
      {123.456, "123.456"},
      {0.1, "0.1"},
      {1e-20, "0.00000000000000000001"},
      {kInf, "inf"},
      {-kInf, "-inf"},
      {kNan, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(plain_float_text(c.value), c.text) << c.text;
}

// The cases pin both edges: 1e-4 and 1e15 are spelled out, 9.5e-5 and 1e16 are not. Whole numbers
// that are spelled out keep a trailing ".0".
TEST(FloatText, DebugFormSwitchesToExponentOutsideTheMiddleRange) {
  struct Case {
    double value;
    const char* text;
  };
  const Case cases[] = {
      {1e-6, "1e-6"},     {1.0, "1.0"},         {0.5, "0.5"},  {1e-4, "0.0001"},
      {9.5e-5, "9.5e-5"}, {1e16, "1e16"},       {1.5e20, "1.5e20"},
      {1e15, "1000000000000000.0"},             {0.0, "0.0"},  {-0.0, "-0.0"},
      {-2.5e-7, "-2.5e-7"}, {kInf, "inf"},      {kNan, "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_float_text(c.value), c.text) << c.text;
}

}  // namespace
}  // namespace bq::ommx
