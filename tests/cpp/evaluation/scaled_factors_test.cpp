// The long cycle a log of factors goes round: found only when every factor from the period on is
// the one a period before it and the log went round once at least, and then giving the log's
// factors in turn, past its end too.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "evaluation/scaled_factors.h"

namespace bq::evaluation::detail {
namespace {

// `length` factors, the k-th `pattern[k % pattern.size()]`.
std::vector<double> log_of(const std::vector<double>& pattern, std::size_t length) {
  std::vector<double> log(length);
  for (std::size_t k = 0; k < length; ++k) log[k] = pattern[k % pattern.size()];
  return log;
}

std::vector<double> distinct(std::size_t count) {
  std::vector<double> factors(count);
  for (std::size_t k = 0; k < count; ++k) factors[k] = 1 + static_cast<double>(k + 1) * 1e-7;
  return factors;
}

TEST(LongFactorCycle, IsFoundOnlyWhereTheLogWentRound) {
  struct Case {
    std::string name;
    std::vector<double> log;
    std::uint32_t period;  // 0: none
  };
  std::vector<double> broken_at_end = log_of(distinct(7), 30);
  broken_at_end.back() = 2.0;
  // The first factor comes again at every other place, never at the period.
  std::vector<double> first_often;
  for (std::size_t k = 0; k < 40; ++k) first_often.push_back(k % 2 == 0 ? 1.5 : 1 + k * 1e-3);
  const std::vector<Case> cases = {
      {"seven factors in turn", log_of(distinct(7), 30), 7},
      {"round exactly twice", log_of(distinct(9), 18), 9},
      {"not round once", log_of(distinct(9), 17), 0},
      {"a short cycle, seen as a long one", log_of(distinct(2), 24), 6},
      {"broken at its last factor", broken_at_end, 0},
      {"never round", distinct(64), 0},
      {"its first factor often, no period", first_often, 0},
  };
  for (const Case& c : cases) {
    const std::optional<FactorCycle> cycle = FactorCycle::repeated_in(c.log);
    ASSERT_EQ(cycle ? cycle->period : 0, c.period) << c.name;
    if (!cycle) continue;
    for (std::uint32_t n = 0; n < 3 * c.log.size(); ++n)
      ASSERT_EQ(cycle->at(n), c.log[n % c.period]) << c.name << " at " << n;
  }
}

TEST(LongFactorCycle, BringsACoefficientThroughItsFactorsInTurn) {
  const std::vector<double> factors = distinct(11);
  const std::optional<FactorCycle> cycle = FactorCycle::repeated_in(log_of(factors, 22));
  ASSERT_TRUE(cycle);
  for (const std::uint32_t from : {0u, 5u, 10u, 11u, 37u}) {
    double expected = 3.7;
    for (std::uint32_t s = from; s < from + 100; ++s) expected *= factors[s % factors.size()];
    double brought = 3.7;
    ASSERT_TRUE(cycle->bring(brought, from, from + 100));
    EXPECT_EQ(brought, expected) << from;
  }
  double largest = std::numeric_limits<double>::max();
  EXPECT_FALSE(cycle->bring(largest, 0, 1000));  // a product not finite stops it
}

}  // namespace
}  // namespace bq::evaluation::detail
