// Every build of the scaling loop this processor runs gives the bits of multiplying each
// coefficient by its factors one after another, a rounding each: on random coefficients and
// factors, signed zeros, subnormals, infinities and products that overflow or underflow on the
// way, for runs of every length (the unrolled run and the shorter ones) and counts that leave a
// ragged end to each width of vector.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "evaluation/scaled_lanes.h"

namespace bq::evaluation::detail {
namespace {

// The product a rounding at a time, each through memory, so that nothing is kept wider.
std::vector<double> in_turn_one_by_one(std::vector<double> values, const double* factors,
                                       std::uint32_t steps) {
  for (double& v : values)
    for (std::uint32_t s = 0; s < steps; ++s) {
      volatile double product = v * factors[s];
      v = product;
    }
  return values;
}

std::vector<double> mixed_values(std::mt19937_64& random, std::size_t count) {
  const double kInf = std::numeric_limits<double>::infinity();
  const double kSub = std::numeric_limits<double>::denorm_min();
  const std::vector<double> special = {0.0,  -0.0,  kSub,    -kSub * 3,  1e-310,
                                       kInf, -kInf, 1.7e308, -1e300,     2.0,
                                       1.0,  -1.0,  0.5,     1e-300 * 3, 99.0};
  std::uniform_real_distribution<double> magnitude(-12.0, 12.0);
  std::vector<double> values(count);
  for (double& v : values) {
    if (random() % 4 == 0)
      v = special[random() % special.size()];
    else
      v = (random() % 2 ? -1.0 : 1.0) * std::exp(magnitude(random)) * (1 + 1e-7 * (random() % 999));
  }
  return values;
}

TEST(MultiplyInTurnBuilds, EachBuildGivesTheRoundingsOneByOne) {
  const std::vector<MultiplyInTurnBuild>& builds = multiply_in_turn_builds();
  ASSERT_FALSE(builds.empty());
  EXPECT_EQ(std::string(builds.front().name), "baseline");
  std::string names;
  for (const MultiplyInTurnBuild& build : builds)
    names += std::string(names.empty() ? "" : ",") + build.name;
  RecordProperty("builds", names);
  std::mt19937_64 random(62);
  for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{8},
                                  std::size_t{17}, std::size_t{63}, std::size_t{2049}}) {
    for (std::uint32_t steps = 1; steps <= kScalingsAtOnce; ++steps) {
      const std::vector<double> values = mixed_values(random, count);
      // Factors near 1 (a drifting scale), and others that carry products out of range and back.
      std::vector<double> factors = mixed_values(random, steps);
      if (steps % 2 == 0)
        for (std::uint32_t s = 0; s < steps; ++s) factors[s] = 1 + 1e-7 * (random() % 1000);
      const std::vector<double> expected = in_turn_one_by_one(values, factors.data(), steps);
      for (const MultiplyInTurnBuild& build : builds) {
        std::vector<double> got = values;
        build.multiply(got.data(), got.size(), factors.data(), steps);
        for (std::size_t k = 0; k < count; ++k) {
          // NaN's bits may differ by build: any NaN is one result.
          if (std::isnan(expected[k]) && std::isnan(got[k])) continue;
          ASSERT_EQ(std::bit_cast<std::uint64_t>(got[k]), std::bit_cast<std::uint64_t>(expected[k]))
              << build.name << ", " << count << " coefficients, " << steps << " factors, at " << k;
        }
      }
    }
  }
}

}  // namespace
}  // namespace bq::evaluation::detail
