// Arithmetic of functions built from many repeated, cancelling adds, compared with the same
// arithmetic on plain maps: the logged and merged terms must give the same coefficients.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ommx/function.h"
#include "reference_terms.h"

namespace bq::ommx {
namespace {

struct Built {
  Linear linear;
  ReferenceTerms<VariableId> reference;
};

// ids repeat (a few hundred keys for thousands of adds); every fourth add cancels an earlier
// coefficient exactly, so keys vanish and come back.
Built random_linear(std::uint64_t seed, std::size_t adds) {
  std::mt19937_64 rng(seed);
  std::uniform_real_distribution<double> unit(-4.0, 4.0);
  Built out;
  std::vector<std::pair<VariableId, double>> made;
  for (std::size_t i = 0; i < adds; ++i) {
    VariableId id = rng() % 300;
    double c = unit(rng);
    if (!made.empty() && i % 4 == 3) {
      std::tie(id, c) = made[rng() % made.size()];
      c = -c;
    }
    made.emplace_back(id, c);
    EXPECT_TRUE(out.linear.add_term(id, c));
    EXPECT_TRUE(out.reference.add(id, c));
  }
  const double constant = unit(rng);
  EXPECT_TRUE(out.linear.add_constant(constant));
  out.reference.constant = constant;
  return out;
}

const Linear& linear_of(const Function& f) {
  EXPECT_EQ(f.kind(), Function::Kind::Linear);
  return f.as_linear();
}

TEST(FunctionArithmetic, AccumulatedFunctionsMatchMapArithmetic) {
  for (std::uint64_t seed = 1; seed <= 5; ++seed) {
    const std::string context = "seed " + std::to_string(seed);
    Built f = random_linear(seed, 3000);
    Built g = random_linear(seed + 100, 2000);
    expect_same(f.linear.terms(), f.reference, context + " f");
    const Function ff(f.linear);
    const Function gf(g.linear);

    // -f
    ReferenceTerms<VariableId> negated;
    for (const auto& [id, c] : f.reference.terms) ASSERT_TRUE(negated.add(id, -c));
    const Function minus_f = negate(ff);
    expect_same(linear_of(minus_f).terms(), negated, context + " negate");
    EXPECT_EQ(linear_of(minus_f).constant(), -f.reference.constant);

    // f + g and f - g: each of g's coefficients summed onto f's.
    ReferenceTerms<VariableId> sum = f.reference, difference = f.reference;
    for (const auto& [id, c] : g.reference.terms) {
      ASSERT_TRUE(sum.add(id, c));
      ASSERT_TRUE(difference.add(id, -c));
    }
    const Function f_plus_g = add(ff, gf).value();
    expect_same(linear_of(f_plus_g).terms(), sum, context + " add");
    EXPECT_EQ(linear_of(f_plus_g).constant(), f.reference.constant + g.reference.constant);
    expect_same(linear_of(subtract(ff, gf).value()).terms(), difference, context + " subtract");

    // f * g: pairs from term products, linear terms from products with the constants.
    ReferenceTerms<VariableId> product_linear;
    ReferenceTerms<VariablePair> product_pairs;
    for (const auto& [a, p] : f.reference.terms) {
      for (const auto& [b, q] : g.reference.terms)
        ASSERT_TRUE(product_pairs.add(VariablePair::of(a, b), p * q));
      ASSERT_TRUE(product_linear.add(a, p * g.reference.constant));
    }
    for (const auto& [b, q] : g.reference.terms)
      ASSERT_TRUE(product_linear.add(b, f.reference.constant * q));
    const Function product = multiply(ff, gf).value();
    ASSERT_EQ(product.kind(), Function::Kind::Quadratic);
    expect_same(product.as_quadratic().pairs(), product_pairs, context + " multiply pairs");
    expect_same(product.as_quadratic().linear().terms(), product_linear,
                context + " multiply linear");

    // 2.5 * f keeps the kind and scales each merged coefficient.
    ReferenceTerms<VariableId> scaled;
    for (const auto& [id, c] : f.reference.terms) ASSERT_TRUE(scaled.add(id, c * 2.5));
    const Function k = Function::from_float(2.5).value();
    expect_same(linear_of(multiply(k, ff).value()).terms(), scaled, context + " scale");
  }
}

// A linear function multiplied by a constant it is given up to is scaled where it is held: the
// same terms, bits and constant as the copy scaled term by term, the same error, and a refused
// product changes nothing.
TEST(FunctionArithmetic, ScalingInPlaceMatchesTheScaledCopy) {
  Built logged = random_linear(11, 3000);  // adds still in the log, some cancelled
  Linear no_constant;
  ASSERT_TRUE(no_constant.add_term(4, 1.5));
  ASSERT_TRUE(no_constant.add_term(2, -0.75));
  Linear tiny;
  ASSERT_TRUE(tiny.add_term(1, 1.0));
  ASSERT_TRUE(tiny.add_term(9, 1e-300));
  ASSERT_TRUE(tiny.add_constant(3.0));
  const std::vector<std::pair<Linear, double>> cases = {
      {logged.linear, 2.5}, {logged.linear, -1e-7}, {no_constant, -3.0},
      {tiny, 1e-30},        {tiny, 1e308},          {tiny, -0.5},
  };
  const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const std::string context = "case " + std::to_string(k);
    const auto& [linear, factor] = cases[k];
    const Function copied = Function(linear);
    const Function constant = Function::from_float(factor).value();
    const FunctionResult expected = multiply(copied, constant);
    for (const bool constant_first : {false, true}) {
      Function held(linear);
      Function by(constant);
      const FunctionResult got = constant_first ? multiply(std::move(by), std::move(held))
                                                : multiply(std::move(held), std::move(by));
      ASSERT_EQ(got.has_value(), expected.has_value()) << context;
      if (!expected) {
        EXPECT_EQ(got.error(), expected.error()) << context;
        continue;
      }
      const auto want = linear_of(*expected).terms(), have = linear_of(*got).terms();
      ASSERT_EQ(have.size(), want.size()) << context;
      for (std::size_t t = 0; t < want.size(); ++t) {
        EXPECT_EQ(have.data()[t].first, want.data()[t].first) << context;
        EXPECT_EQ(bits(have.data()[t].second), bits(want.data()[t].second)) << context;
      }
      EXPECT_EQ(bits(linear_of(*got).constant()), bits(linear_of(*expected).constant())) << context;
    }
  }
  // Refused where it is held: the terms stay as they were.
  Linear refused = tiny;
  EXPECT_EQ(refused.scale(1e-30).error(), CoefficientError::Zero);
  EXPECT_EQ(refused.terms().size(), 2u);
  EXPECT_EQ(refused.terms().at(9), 1e-300);
  EXPECT_EQ(refused.constant(), 3.0);
}

TEST(FunctionArithmetic, GrowingSumInPlaceMatchesMapAndRefusesOverflow) {
  // The evaluator's growing sum: add(sum, term) many times, read only at the end.
  Function sum;
  ReferenceTerms<VariableId> reference;
  std::mt19937_64 rng(7);
  for (int i = 0; i < 5000; ++i) {
    const VariableId id = rng() % 700;
    const double c = std::ldexp(static_cast<double>(rng() % 1000) - 500.0, -(int)(rng() % 20));
    Linear term;
    ASSERT_TRUE(term.add_term(id, c));
    sum = add(std::move(sum), Function(std::move(term))).value();
    ASSERT_TRUE(reference.add(id, c));
  }
  expect_same(linear_of(sum).terms(), reference, "growing sum");

  // A term that would overflow an existing coefficient is refused, whichever path adds it.
  Linear big;
  ASSERT_TRUE(big.add_term(3, 1e308));
  const Function with_big = add(sum, Function(big)).value();
  EXPECT_EQ(add(with_big, Function(big)).error(), CoefficientError::Infinite);
  EXPECT_EQ(multiply(Function::from_float(1e10).value(), with_big).error(),
            CoefficientError::Infinite);
}

}  // namespace
}  // namespace bq::ommx
