/*
 * Checks polynomial arithmetic in Monomials by building the same polynomial two ways and comparing
 * exact coefficients. One side goes through term additions, whole-polynomial additions, scalings
 * or products; the other is an ordered map, summed directly, written by hand, or read from a
 * polynomial whose coefficients carried their signs from the start. Both meet in a map from
 * monomial key to coefficient, so the order in which terms are listed plays no part. The last test
 * instead checks which folded constants may be zero.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "constraint_detection/side_monomials.h"

namespace {

using bq::constraint_detection::Constant;
using bq::constraint_detection::Monomials;

// Each monomial's coefficient by its key, known coefficients only.
std::map<std::uint64_t, double> coefficients(const Monomials& m) {
  std::map<std::uint64_t, double> out;
  m.for_each_term([&](std::uint64_t key, const Constant& c) {
    // emplace refuses a key already present, so a monomial left in two unsummed pieces fails here
    // instead of being merged quietly by the map.
    EXPECT_TRUE(out.emplace(key, c.value).second) << "a monomial listed twice";
  });
  return out;
}

// A linear term has all ones in the high half of its key and the id in the low half, so x7 is
// 0xffffffff00000007. Pairs of elements hold an id in each half.
std::uint64_t linear(std::uint32_t id) { return (std::uint64_t{0xffffffffu} << 32) | id; }

// The terms `c * x[id]` added one at a time, and the coefficients they sum to.
struct Additions {
  std::string name;
  std::vector<std::pair<std::uint32_t, double>> terms;
};

std::vector<Additions> addition_cases() {
  std::vector<Additions> cases;
  cases.push_back({"few, one named twice", {{3, 1}, {5, 2}, {3, 4}}});
  // Ids come back in reverse order, so the first repeat names the newest term. Each coefficient
  // ends at 1 + 0.5 = 1.5.
  Additions many{"many, each named again once they are indexed", {}};
  for (std::uint32_t id = 0; id < 40; ++id) many.terms.emplace_back(id, 1);
  for (std::uint32_t id = 0; id < 40; ++id) many.terms.emplace_back(39 - id, 0.5);
  cases.push_back(many);
  // After 17 distinct ids, the repeats name the newest term (16) and the oldest (0); both must
  // reach 2 without an eighteenth term appearing.
  Additions crossing{"one named again right as the list is indexed", {}};
  for (std::uint32_t id = 0; id < 17; ++id) crossing.terms.emplace_back(id, 1);
  crossing.terms.emplace_back(16, 1);
  crossing.terms.emplace_back(0, 1);
  cases.push_back(crossing);
  // The index doubles several times; ids apart by a power of two share their low bits.
  Additions spread{"thousands, apart by 1024, each named again as the index grows", {}};
  for (std::uint32_t k = 0; k < 3000; ++k) {
    spread.terms.emplace_back(k * 1024, 1);
    // k / 2 never exceeds k, so this id is already present: k = 6 adds 2 to the term of id 3 *
    // 1024, which becomes 3.
    if (k % 3 == 0) spread.terms.emplace_back((k / 2) * 1024, 2);
  }
  cases.push_back(spread);
  return cases;
}

std::map<std::uint64_t, double> sums_of(const Additions& a) {
  std::map<std::uint64_t, double> out;
  // A new key starts at zero. The coefficients are small whole numbers or halves, so the sums are
  // exact and can be compared with plain equality in whatever order they were made.
  for (const auto& [id, c] : a.terms) out[linear(id)] += c;
  return out;
}

TEST(SideMonomials, TermsAddedOneAtATimeSumPerElement) {
  for (const Additions& a : addition_cases()) {
    Monomials m;
    for (const auto& [id, c] : a.terms) m.add_term(id, std::nullopt, Constant::known(c));
    EXPECT_EQ(coefficients(m), sums_of(a)) << a.name;
  }
}

TEST(SideMonomials, PolynomialsAddedWhicheverIsLonger) {
  for (const Additions& a : addition_cases()) {
    // Split in two halves, each added into the other: both orders sum alike.
    const std::size_t half = a.terms.size() / 2;
    for (bool longer_first : {true, false}) {
      Monomials front;
      Monomials back;
      for (std::size_t k = 0; k < a.terms.size(); ++k) {
        // With three terms half is 1. When longer_first is true, back gets the first term and
        // front the other two; when false, they swap. So the receiver is once the longer
        // polynomial and once the shorter.
        Monomials& into = (k < half) == longer_first ? back : front;
        into.add_term(a.terms[k].first, std::nullopt, Constant::known(a.terms[k].second));
      }
      front.add(std::move(back));
      EXPECT_EQ(coefficients(front), sums_of(a)) << a.name << (longer_first ? ", back first" : "");
    }
  }
}

TEST(SideMonomials, CopiesAndClearedPolynomialsKeepTheirOwnTerms) {
  Monomials long_one;
  for (std::uint32_t id = 0; id < 30; ++id) long_one.add_term(id, std::nullopt, Constant::known(1));
  Monomials copy = long_one;
  // One addition meets a term the copy already has, the next brings a new one: x7 becomes 2 and
  // the size 31, while the source must stay at 1 and 30.
  copy.add_term(7, std::nullopt, Constant::known(1));
  copy.add_term(100, std::nullopt, Constant::known(1));
  EXPECT_EQ(coefficients(copy).at(linear(7)), 2);
  EXPECT_EQ(coefficients(copy).size(), 31u);
  EXPECT_EQ(coefficients(long_one).at(linear(7)), 1);
  EXPECT_EQ(coefficients(long_one).size(), 30u);

  // Scaled by zero it has no monomial, and one added after is one term.
  long_one.scale(Constant{});
  EXPECT_EQ(long_one.size(), 0u);
  // x7 was among the terms dropped by the scaling. The first addition must make it anew and the
  // second must find that new term, giving 3 + 3 = 6.
  long_one.add_term(7, std::nullopt, Constant::known(3));
  long_one.add_term(7, std::nullopt, Constant::known(3));
  EXPECT_EQ(coefficients(long_one), (std::map<std::uint64_t, double>{{linear(7), 6}}));
}

TEST(SideMonomials, ProductsPairTheTermsOnce) {
  // (1 + x0 + x1) * (2 + x0 + x1): x0 x1 from both pairs, x0^2 and x1^2 once.
  Monomials a;
  a.add_term(0, std::nullopt, Constant::known(1));
  a.add_term(1, std::nullopt, Constant::known(1));
  Monomials b = a;
  const Monomials p = Monomials::product(Constant::known(1), a, Constant::known(2), b);
  // The linear coefficients take each factor's constant from the other side: 1 * 1 + 2 * 1 = 3.
  // The constant 1 * 2 is not a monomial and so is not listed. The larger id sits in the high half
  // of a pair's key, making x0 x1 the key 1 << 32.
  const std::map<std::uint64_t, double> expected{{linear(0), 3},
                                                 {linear(1), 3},
                                                 {std::uint64_t{0}, 1},
                                                 {std::uint64_t{1} << 32, 2},
                                                 {(std::uint64_t{1} << 32) | 1, 1}};
  EXPECT_EQ(coefficients(p), expected);
}

// `count` linear terms over x[first], x[first + 1], ... with coefficients that round when summed.
Monomials run_of(std::uint32_t first, std::uint32_t count, double sign = 1) {
  // A coefficient depends on the id alone, not on its place in the run, so overlapping runs agree
  // on shared elements: x0 and x7 both get 0.3. A count of zero gives an empty polynomial.
  Monomials m;
  for (std::uint32_t id = first; id < first + count; ++id)
    m.add_term(id, std::nullopt, Constant::known(sign * (0.1 * (id % 7) + 0.3)));
  return m;
}

std::map<std::uint64_t, double> run_coefficients(std::uint32_t first, std::uint32_t count,
                                                 double sign = 1) {
  return coefficients(run_of(first, count, sign));
}

// Negations (and scalings by 1) are kept as a flag rather than rewritten into every coefficient:
// each way a flagged polynomial meets another reads the coefficients it stands for.
TEST(SideMonomials, NegatedPolynomialsReadAsTheirNegatedCoefficients) {
  // The parameter is taken by value, so the scaling changes only this function's own polynomial.
  const auto negated = [](Monomials m) {
    m.scale(Constant::known(-1));
    return m;
  };
  // make reaches its result through scale, while expected starts from coefficients already written
  // with their signs.
  struct Case {
    std::string name;
    std::function<Monomials()> make;
    std::function<std::map<std::uint64_t, double>()> expected;
  };
  const std::vector<Case> cases = {
      {"negated twice, and scaled by 1",
       [&] {
         Monomials m = negated(negated(run_of(0, 20)));
         m.scale(Constant::known(1));
         return m;
       },
       [] { return run_coefficients(0, 20); }},
      {"a short one added into a negated long one",
       [&] {
         Monomials m = negated(run_of(0, 20));
         // The runs share x18 and x19, where opposite signs cancel, and x20 and x21 are new to the
         // receiver.
         m.add(run_of(18, 4));
         return m;
       },
       [] {
         // Terms are combined in the same grouping as in make, because these coefficients round
         // and the comparison is exact.
         Monomials m = run_of(0, 20, -1);
         m.add(run_of(18, 4));
         return coefficients(m);
       }},
      {"a negated long one added into a short one",
       [&] {
         Monomials m = run_of(18, 4);
         m.add(negated(run_of(0, 20)));
         return m;
       },
       [] {
         Monomials m = run_of(18, 4);
         m.add(run_of(0, 20, -1));
         return coefficients(m);
       }},
      {"both negated, added",
       [&] {
         Monomials m = negated(run_of(0, 20));
         // Here x10 to x19 are in both runs, and the result has 40 terms.
         m.add(negated(run_of(10, 30)));
         return m;
       },
       [] {
         Monomials m = run_of(0, 20, -1);
         m.add(run_of(10, 30, -1));
         return coefficients(m);
       }},
      {"negated, then terms added and scaled by 0.5",
       [&] {
         Monomials m = negated(run_of(0, 20));
         // Terms added after the negation must keep their own sign: x3 goes from -0.6 to 1.9 and
         // then 0.95, and the new x40 ends at 1.25, not -1.25.
         m.add_term(3, std::nullopt, Constant::known(2.5));
         m.add_term(40, std::nullopt, Constant::known(2.5));
         m.scale(Constant::known(0.5));
         return m;
       },
       [] {
         std::map<std::uint64_t, double> m = run_coefficients(0, 20, -1);
         m[linear(3)] += 2.5;
         m[linear(40)] = 2.5;
         for (auto& [key, c] : m) c *= 0.5;
         return m;
       }},
      {"a product of two negated ones",
       [&] {
         // The two signs cancel in the pairs, so x0 x5 gets 0.24, but remain in the linear terms.
         return Monomials::product(Constant::known(2), negated(run_of(0, 2)), Constant::known(3),
                                   negated(run_of(5, 1)));
       },
       [] {
         // (2 - 0.3 x0 - 0.4 x1) * (3 - 0.8 x5)
         return std::map<std::uint64_t, double>{{linear(0), -0.3 * 3},
                                                {linear(1), -0.4 * 3},
                                                {linear(5), -0.8 * 2},
                                                {(std::uint64_t{5} << 32) | 0, -0.3 * -0.8},
                                                {(std::uint64_t{5} << 32) | 1, -0.4 * -0.8}};
       }},
  };
  for (const Case& c : cases) EXPECT_EQ(coefficients(c.make()), c.expected()) << c.name;
}

TEST(SideMonomials, OnlyAUnitOfMagnitudeOneScalesWithoutAPass) {
  // 2 + -1 is 1 summed from magnitudes of 3: a scaling by it widens every coefficient's rounding.
  Monomials m = run_of(0, 3);
  m.scale(Constant::known(-1));
  // Value 1 alone must not make this scaling a no-op: for x0 the value stays -0.3, while the scale
  // grows from 0.3 to about 0.9.
  m.scale(plus(Constant::known(2), Constant::known(-1)));
  m.for_each_term([](std::uint64_t key, const Constant& c) {
    // The cast keeps the low half of the key, which is the element's id.
    const double written = 0.1 * (static_cast<std::uint32_t>(key) % 7) + 0.3;
    EXPECT_EQ(c.scale, 3 * written) << key;
    EXPECT_EQ(c.value, -written) << key;
  });
  // A negated sum of binary elements is the side `1 - S`.
  Monomials side = run_of(0, 0);
  for (std::uint32_t id = 0; id < 20; ++id) side.add_term(id, std::nullopt, Constant::known(1));
  side.scale(Constant::known(-1));
  // Every term was added with coefficient 1, so a minus sum can be reported only if the scaling by
  // -1 is taken into account.
  const auto signs = side.side_signs([](std::uint32_t) { return true; }, true);
  EXPECT_FALSE(signs.plus_sum);
  EXPECT_TRUE(signs.minus_sum);
}

// Coefficients folded from literals: zero when they may cancel within rounding or a product of
// their literals may underflow in some order; a lone tiny literal is not.
TEST(SideMonomials, CoefficientsThatMayFoldToZero) {
  using bq::constraint_detection::may_be_zero_coefficient;
  using bq::constraint_detection::plus;
  using bq::constraint_detection::times;
  // Tiny but still a normal double, whose smallest positive value is about 2.2e-308; the 1e-310
  // below is under that limit.
  const Constant tiny = Constant::known(1e-300);
  struct Case {
    const char* name;
    Constant c;
    bool may_be_zero;
  };
  // The computed value alone does not decide: 0.1 + 0.2 - 0.3 leaves about 5.6e-17 in doubles yet
  // counts as possibly zero. 1e-200 * 1e-200 would be 1e-400, too small for a double, and an
  // unknown constant also counts as possibly zero.
  const std::vector<Case> cases{
      {"1e-300", tiny, false},
      {"-3e-299", Constant::known(-3e-299), false},
      {"1e-300 + 1e-300", plus(tiny, tiny), false},
      {"1e-300 times 1 of an element", times(Constant::known(1), tiny), false},
      {"0.1 + 0.2 - 0.3",
       plus(plus(Constant::known(0.1), Constant::known(0.2)), Constant::known(-0.3)), true},
      {"1e-200 * 1e-200 (underflows)", times(Constant::known(1e-200), Constant::known(1e-200)),
       true},
      // 1e-200 here, zero if the first two are folded first.
      {"1e-200 * 1e200 * 1e-200",
       times(times(Constant::known(1e-200), Constant::known(1e200)), Constant::known(1e-200)),
       true},
      {"a subnormal literal", Constant::known(1e-310), true},
      {"zero", Constant{}, true},
      {"unknown", Constant::unknown(), true},
  };
  for (const Case& c : cases) EXPECT_EQ(may_be_zero_coefficient(c.c), c.may_be_zero) << c.name;
}

}  // namespace
