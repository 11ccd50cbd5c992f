/*
 * Checks how a bound is made, narrowed to a variable's kind and stored in a decision variable,
 * together with the exact refusal texts. The steps build on each other: Bound::make validates the
 * raw ends, bound_for_kind rounds them to what the kind allows, and make_decision_variable then
 * tests a substituted value against the narrowed bound. Each step returns either a value or an
 * error with a kind and a message, and the first failing step decides the error. Comparisons allow
 * a tolerance, 1e-6 unless another is passed.
 */
#include "ommx/decision_variable.h"

#include <gtest/gtest.h>

#include <cmath>

#include "ommx/messages.h"
#include "special_floats.h"

namespace bq::ommx {
namespace {

using testing::kInf;
using testing::kNan;

// Takes the value without checking for a refusal, so use it only with ends that Bound::make
// accepts.
Bound bound(double lower, double upper) { return Bound::make(lower, upper).value(); }

TEST(Bound, RefusalsInOrderWithTheirTexts) {
  struct Case {
    double lower, upper;
    ErrorKind kind;
    const char* text;
  };
  // Some rows break two rules, which fixes the order of the checks: (inf, 1) is also inverted but
  // is reported as infinite. The infinite text prints both ends, whichever one is at fault.
  const Case cases[] = {
      {kNan, 1, ErrorKind::BoundNan, "lower(NaN) or upper(1) never be NAN"},
      // NaN is checked before the infinite ends.
      {kInf, kNan, ErrorKind::BoundNan, "lower(inf) or upper(NaN) never be NAN"},
      {kInf, 1, ErrorKind::BoundInfinite, "lower(inf) = +inf or upper(1) = -inf is not allowed"},
      {0, -kInf, ErrorKind::BoundInfinite, "lower(0) = +inf or upper(-inf) = -inf is not allowed"},
      {5, 3, ErrorKind::BoundInverted, "Lower is larger than Upper: lower(5) > upper(3)"},
      {1e-20, 0, ErrorKind::BoundInverted,
       "Lower is larger than Upper: lower(0.00000000000000000001) > upper(0)"},
      {-0.0, -1.5, ErrorKind::BoundInverted, "Lower is larger than Upper: lower(-0) > upper(-1.5)"},
  };
  for (const auto& c : cases) {
    auto made = Bound::make(c.lower, c.upper);
    // ASSERT rather than EXPECT, because the error may be read only once the refusal is certain.
    ASSERT_FALSE(made.has_value()) << c.text;
    EXPECT_EQ(made.error().kind, c.kind);
    EXPECT_EQ(made.error().message, c.text);
  }
}

TEST(Bound, AcceptsPointsAndInfiniteEnds) {
  EXPECT_TRUE(Bound::make(2, 2).has_value());
  // Refused for its upper end: -inf is allowed only as a lower end.
  EXPECT_FALSE(Bound::make(-kInf, -kInf).has_value());
  EXPECT_TRUE(Bound::make(-kInf, kInf).has_value());
  EXPECT_EQ(Bound::unbounded(), bound(-kInf, kInf));
  EXPECT_EQ(Bound::of_binary(), bound(0, 1));
}

TEST(Bound, TextMarksInfiniteEndsAsOpen) {
  EXPECT_EQ(bound_text(bound(0, 1.5)), "[0, 1.5]");
  EXPECT_EQ(bound_text(bound(-kInf, -1)), "(-inf, -1]");
  EXPECT_EQ(bound_text(bound(2, kInf)), "[2, inf)");
  EXPECT_EQ(bound_text(Bound::unbounded()), "(-inf, inf)");
}

struct KindCase {
  VariableKind kind;
  double lower, upper;
  // Only want_lower is tested for NaN; a refused row never has its want_upper read.
  double want_lower, want_upper;  // NaN: refused
};

TEST(BoundForKind, NarrowsOrRefusesWithTolerance) {
  const double refused = kNan;
  // Integer kinds round the lower end up and the upper end down, after allowing atol: 0.5 to 2.5
  // becomes 1 to 2, while 0.9999999 counts as 1. From 0.5 to 0.7 no integer is left, so Integer is
  // refused but SemiInteger becomes 0 to 0. Binary picks from 0 and 1: 1.000001 is still within
  // atol of 1, but 1.000002 is not.
  const KindCase cases[] = {
      {VariableKind::Continuous, 0.5, 0.7, 0.5, 0.7},
      {VariableKind::SemiContinuous, 0.5, 0.7, 0.5, 0.7},
      {VariableKind::Integer, 0.5, 2.5, 1, 2},
      {VariableKind::Integer, 0.9999999, 2.0000001, 1, 2},  // within atol of integers
      {VariableKind::Integer, 1e-6, 5, 0, 5},               // exactly atol above 0
      {VariableKind::Integer, -0.5, 0.5, 0, 0},
      {VariableKind::Integer, -kInf, kInf, -kInf, kInf},
      {VariableKind::Integer, 0.5, 0.7, refused, refused},
      {VariableKind::Integer, 1.5, 1.5, refused, refused},
      {VariableKind::SemiInteger, 0.5, 0.7, 0, 0},
      {VariableKind::SemiInteger, 1.5, 3.7, 2, 3},
      {VariableKind::Binary, 0, 1, 0, 1},
      {VariableKind::Binary, -kInf, kInf, 0, 1},
      {VariableKind::Binary, 0.5, 0.5, 1, 1},  // lower above atol decides first
      {VariableKind::Binary, 1e-7, 0.5, 0, 0},
      {VariableKind::Binary, 1.000001, 5, 1, 1},
      {VariableKind::Binary, 1.000002, 5, refused, refused},
      {VariableKind::Binary, -5, -1e-6, 0, 0},
      {VariableKind::Binary, -5, -2e-6, refused, refused},
      {VariableKind::Binary, 2, kInf, refused, refused},
  };
  for (const auto& c : cases) {
    auto got = bound_for_kind(7, c.kind, bound(c.lower, c.upper));
    const std::string label =
        std::string(kind_name(c.kind)) + " " + bound_text(bound(c.lower, c.upper));
    // NaN is unequal to itself, so the marker needs isnan; == would never match it.
    if (std::isnan(c.want_lower)) {
      ASSERT_FALSE(got.has_value()) << label;
      EXPECT_EQ(got.error().kind, ErrorKind::BoundInconsistentToKind);
      continue;
    }
    ASSERT_TRUE(got.has_value()) << label << ": " << got.error().message;
    EXPECT_EQ(got->lower(), c.want_lower) << label;
    EXPECT_EQ(got->upper(), c.want_upper) << label;
    // Rounding -0.5 up gives -0.0, which the equality check above accepts as 0, so the sign needs
    // its own check.
    EXPECT_FALSE(std::signbit(got->lower()) && got->lower() == 0) << label << " gave -0";
  }
}

TEST(BoundForKind, RefusalTextNamesIdKindAndOriginalBound) {
  struct Case {
    VariableKind kind;
    double lower, upper;
    const char* text;
  };
  // The text shows the bound as given, not as narrowed: Integer [0.5, 0.7] would otherwise appear
  // with its ends rounded past each other.
  const Case cases[] = {
      {VariableKind::Binary, 2, 3,
       "Bound for ID=7 is inconsistent to kind: kind=Binary, bound=[2, 3]"},
      {VariableKind::Binary, 2, kInf,
       "Bound for ID=7 is inconsistent to kind: kind=Binary, bound=[2, inf)"},
      {VariableKind::Binary, -kInf, -1,
       "Bound for ID=7 is inconsistent to kind: kind=Binary, bound=(-inf, -1]"},
      {VariableKind::Integer, 0.5, 0.7,
       "Bound for ID=7 is inconsistent to kind: kind=Integer, bound=[0.5, 0.7]"},
  };
  for (const auto& c : cases) {
    auto got = bound_for_kind(7, c.kind, bound(c.lower, c.upper));
    ASSERT_FALSE(got.has_value()) << c.text;
    EXPECT_EQ(got.error().message, c.text);
  }
}

TEST(DecisionVariable, CarriesIdKindNarrowedBoundAndValue) {
  // The value 1.0 lies on the lower end of the narrowed bound, 1 to 2.
  auto v = make_decision_variable(3, VariableKind::Integer, bound(0.5, 2.5), 1.0);
  ASSERT_TRUE(v.has_value()) << v.error().message;
  EXPECT_EQ(v->id, 3u);
  EXPECT_EQ(v->kind, v1::Kind::Integer);
  ASSERT_TRUE(v->bound.has_value());
  EXPECT_EQ(v->bound->lower, 1);
  EXPECT_EQ(v->bound->upper, 2);
  EXPECT_EQ(v->substituted_value, 1.0);
  EXPECT_FALSE(v->name.has_value());

  auto free = make_decision_variable(4, VariableKind::Continuous, Bound::unbounded(), std::nullopt);
  ASSERT_TRUE(free.has_value());
  EXPECT_FALSE(free->substituted_value.has_value());
  EXPECT_EQ(free->bound->lower, -kInf);
}

TEST(DecisionVariable, KindRefusalComesBeforeTheValueCheck) {
  // Both the bound and the value are unacceptable here, so the error kind shows which check ran
  // first.
  auto v = make_decision_variable(7, VariableKind::Binary, bound(2, 3), kNan);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().kind, ErrorKind::BoundInconsistentToKind);
}

TEST(DecisionVariable, SubstitutedValueChecks) {
  struct Case {
    VariableKind kind;
    double lower, upper, value;
    const char* text;  // nullptr: accepted
  };
  // A value exactly atol outside an end is accepted, but a value exactly atol from an integer is
  // refused. The semi kinds get no exemption here: SemiContinuous on [1, 5] refuses 0, and
  // SemiInteger refuses 2.5.
  const Case cases[] = {
      {VariableKind::Continuous, 1, 5, 0.999999, nullptr},  // lower - atol is inside
      {VariableKind::Continuous, 1, 5, 0.999998,
       "Substituted value for ID=7 is inconsistent: kind=Continuous, bound=[1, 5], "
       "substituted_value=0.999998, atol=ATol(1e-6)"},
      {VariableKind::Continuous, 0, 1, 1.0000001, nullptr},
      {VariableKind::Integer, 0, 5, 2.0000001, nullptr},
      {VariableKind::Integer, -5, 5, 1e-6,  // a distance of exactly atol is not integral
       "Substituted value for ID=7 is inconsistent: kind=Integer, bound=[-5, 5], "
       "substituted_value=0.000001, atol=ATol(1e-6)"},
      {VariableKind::Integer, 0, 5, 2.5,
       "Substituted value for ID=7 is inconsistent: kind=Integer, bound=[0, 5], "
       "substituted_value=2.5, atol=ATol(1e-6)"},
      // The check uses the narrowed bound.
      {VariableKind::Integer, 0.5, 2.5, 0.7,
       "Substituted value for ID=7 is inconsistent: kind=Integer, bound=[1, 2], "
       "substituted_value=0.7, atol=ATol(1e-6)"},
      {VariableKind::Binary, 0.5, 1, 0,
       "Substituted value for ID=7 is inconsistent: kind=Binary, bound=[1, 1], "
       "substituted_value=0, atol=ATol(1e-6)"},
      {VariableKind::SemiInteger, 0, 5, 2.5,
       "Substituted value for ID=7 is inconsistent: kind=SemiInteger, bound=[0, 5], "
       "substituted_value=2.5, atol=ATol(1e-6)"},
      {VariableKind::SemiContinuous, 1, 5, 0,
       "Substituted value for ID=7 is inconsistent: kind=SemiContinuous, bound=[1, 5], "
       "substituted_value=0, atol=ATol(1e-6)"},
      {VariableKind::SemiContinuous, 0, 5, 2.5, nullptr},
      {VariableKind::Continuous, 0, kInf, -1,
       "Substituted value for ID=7 is inconsistent: kind=Continuous, bound=[0, inf), "
       "substituted_value=-1, atol=ATol(1e-6)"},
      {VariableKind::Continuous, -kInf, kInf, kNan,
       "Substituted value for ID=7 is inconsistent: kind=Continuous, bound=(-inf, inf), "
       "substituted_value=NaN, atol=ATol(1e-6)"},
      // A fixed value must be finite even where the bound is open.
      {VariableKind::Continuous, -kInf, kInf, kInf,
       "Substituted value for ID=7 is inconsistent: kind=Continuous, bound=(-inf, inf), "
       "substituted_value=inf, atol=ATol(1e-6)"},
  };
  for (const auto& c : cases) {
    auto v = make_decision_variable(7, c.kind, bound(c.lower, c.upper), c.value);
    if (c.text == nullptr) {
      // The streamed text is evaluated only when the expectation fails, so error() is not read on
      // an accepted value.
      EXPECT_TRUE(v.has_value()) << kind_name(c.kind) << " " << c.value << ": "
                                 << v.error().message;
      continue;
    }
    ASSERT_FALSE(v.has_value()) << c.text;
    EXPECT_EQ(v.error().kind, ErrorKind::SubstitutedValueInconsistent);
    EXPECT_EQ(v.error().message, c.text);
  }
}

TEST(DecisionVariable, OtherToleranceAppearsInTheText) {
  // The last argument replaces the default tolerance. 0.125, 1.125 and 1.25 are exact in binary,
  // so 1.125 below sits precisely on the edge, 1 + 0.125, and is accepted.
  auto v = make_decision_variable(2, VariableKind::Continuous, bound(0, 1), 1.25, 0.125);
  ASSERT_FALSE(v.has_value());
  EXPECT_EQ(v.error().message,
            "Substituted value for ID=2 is inconsistent: kind=Continuous, bound=[0, 1], "
            "substituted_value=1.25, atol=ATol(0.125)");
  EXPECT_TRUE(make_decision_variable(2, VariableKind::Continuous, bound(0, 1), 1.125, 0.125));
}

}  // namespace
}  // namespace bq::ommx
