/*
 * Tests how literal bounds of decision variables are printed, classified and refused. Each bound
 * goes through classify_literal_bound and then check_literal_bound, which must report an error
 * exactly for the bounds classified as invalid. A bound that is not a literal number is left
 * undecided, and the last test fixes the full error text.
 */
#include "model/literal_bound.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "model_test_support.h"
#include "typing/typed_trees.h"

namespace bq::model {
namespace {

using typing::testing::float_lit;
using typing::testing::fv;
using typing::testing::int_lit;
using typing::testing::neg;
using typing::testing::real;
using typing::testing::sym;
constexpr double kInf = std::numeric_limits<double>::infinity();
// Not constexpr like kInf, because std::nan is an ordinary library function.
const double kNaN = std::nan("");

TEST(LiteralBound, BoundTexts) {
  struct Case {
    double value;
    std::string text;
  };
  // Numbers are written without an exponent, whatever their size: 1e21 gets all its 22 digits and
  // 1e-5 its leading zeros. Negative zero keeps its sign.
  const Case cases[] = {{kNaN, "NaN"},
                        {kInf, "+inf"},
                        {-kInf, "-inf"},
                        {3.0, "3"},
                        {0.25, "0.25"},
                        {-0.0, "-0"},
                        {1e21, "1000000000000000000000"},
                        {1e-5, "0.00001"}};
  for (const Case& c : cases) EXPECT_EQ(fmt_bound(c.value), c.text);
}

TEST(LiteralBound, OnlyLiteralNumbersAreChecked) {
  struct Case {
    std::string what;
    typing::ExprRef bound;
    BoundSide side;
    LiteralBoundKind kind;
  };
  // An infinity is vacuous on the side where it excludes nothing and invalid on the other; NaN is
  // invalid on both. A negated infinity is an operation applied to a literal, so it is not
  // evaluated and counts as no literal.
  const Case cases[] = {
      {"finite float", float_lit(2.5), BoundSide::Lower, LiteralBoundKind::Finite},
      {"integer literal", int_lit(-4), BoundSide::Upper, LiteralBoundKind::Finite},
      {"-inf below", float_lit(-kInf), BoundSide::Lower, LiteralBoundKind::Vacuous},
      {"+inf above", float_lit(kInf), BoundSide::Upper, LiteralBoundKind::Vacuous},
      {"+inf below", float_lit(kInf), BoundSide::Lower, LiteralBoundKind::Invalid},
      {"-inf above", float_lit(-kInf), BoundSide::Upper, LiteralBoundKind::Invalid},
      {"NaN below", float_lit(kNaN), BoundSide::Lower, LiteralBoundKind::Invalid},
      {"NaN above", float_lit(kNaN), BoundSide::Upper, LiteralBoundKind::Invalid},
      {"placeholder", fv("U", real()), BoundSide::Upper, LiteralBoundKind::NotALiteral},
      {"negated infinity is no literal", neg(float_lit(kInf), real()), BoundSide::Upper,
       LiteralBoundKind::NotALiteral},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(classify_literal_bound(c.side, c.bound->inner).kind, c.kind);
    // Vacuous bounds and bounds that are no literals pass without an error, just like finite ones.
    EXPECT_EQ(check_literal_bound(sym("x"), c.side, c.bound->inner).has_value(),
              c.kind == LiteralBoundKind::Invalid);
  }
}

TEST(LiteralBound, InvalidBoundMessage) {
  auto error = check_literal_bound(sym("x"), BoundSide::Lower, float_lit(kInf)->inner);
  // Has to stop the test on failure, since the following lines dereference the error.
  ASSERT_TRUE(error.has_value());
  // The check attaches no source position of its own.
  EXPECT_TRUE(error->call_stack.items.empty());
  EXPECT_EQ(testing::error_text(*error),
            "E-MD0009: The lower bound of decision variable `x` is `+inf`, which is not a valid "
            "lower bound.\n\n`NaN` is never a valid bound. `+inf` is only valid as an upper bound "
            "and `-inf` is only valid as a lower bound.\n\nPossible fix: use a finite lower "
            "bound.");
}

}  // namespace
}  // namespace bq::model
