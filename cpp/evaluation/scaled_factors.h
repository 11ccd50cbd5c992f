// The factors a term map made from records owes its coefficients since it was last settled (every
// coefficient made up to its scalings): one factor repeated (`e = (e + t) * c`), or a short cycle
// of them in turn (`(e + t) / c` and `(e + t) * c` alternating), so that a coefficient owing
// scalings is brought up by the very multiplications, in their order, that scaling it at each
// would have made. A factor that breaks the cycle settles the map first (scaled_record_sum.h,
// scaled_tree.h). A log of factors that comes round again after many (`(e + t) * f[i % 1000]`)
// is a long cycle, its factors in a list of their own.
#pragma once

#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace bq::evaluation::detail {

struct FactorCycle {
  static constexpr std::uint32_t kLongest = 4;
  std::array<double, kLongest> factors{1.0, 1.0, 1.0, 1.0};
  std::uint32_t period = 0;  // 0 before the first scaling

  static FactorCycle of(double magnitude) {
    FactorCycle cycle;
    cycle.factors[0] = magnitude;
    cycle.period = 1;
    return cycle;
  }
  // A period longer than kLongest: its factors in turn (`factors` unused then).
  std::shared_ptr<const std::vector<double>> long_factors;

  // The factor of the scaling `n` scalings after the settling.
  double at(std::uint32_t n) const {
    if (period == 1) return factors[0];
    return at_place(n % period);
  }
  // The factor at `place` of the cycle (below `period`).
  double at_place(std::uint32_t place) const {
    return period <= kLongest ? factors[place] : (*long_factors)[place];
  }
  // The long cycle `log` goes round (each factor from the period on the one a period before it),
  // its period more than kLongest and at most half the log's length, so that it came round once
  // at least; nothing when none of the first few periods its first factor suggests is one.
  static std::optional<FactorCycle> repeated_in(std::span<const double> log);
  // The cycle once a scaling by `magnitude` comes `n` scalings after the settling: this one when
  // it gives that magnitude there, a longer one when the scalings so far and this one fit in
  // kLongest; nothing when neither (the map is then settled and starts a cycle of its own).
  std::optional<FactorCycle> after(std::uint32_t n, double magnitude) const {
    if (period == 0) return of(magnitude);
    if (at(n) == magnitude) return *this;
    if (n >= kLongest) return std::nullopt;
    FactorCycle longer = *this;
    for (std::uint32_t k = 0; k < n; ++k) longer.factors[k] = at(k);
    longer.factors[n] = magnitude;
    longer.period = n + 1;
    return longer;
  }
  bool operator==(const FactorCycle&) const = default;

  // `magnitude` scaled by the factors of the scalings `from` .. `to` (after the settling), in
  // order; false as soon as a product is 0 or not finite (which the map does not keep).
  bool bring(double& magnitude, std::uint32_t from, std::uint32_t to) const {
    if (period == 1) {
      for (; from < to; ++from) {
        magnitude *= factors[0];
        if (!std::isfinite(magnitude) || magnitude == 0.0) return false;
      }
      return true;
    }
    // The place followed along: a long cycle's coefficient may owe a long run of it.
    for (std::uint32_t place = from % period; from < to; ++from) {
      magnitude *= at_place(place);
      if (++place == period) place = 0;
      if (!std::isfinite(magnitude) || magnitude == 0.0) return false;
    }
    return true;
  }
};

inline std::optional<FactorCycle> FactorCycle::repeated_in(std::span<const double> log) {
  // A period is tried where the first factor comes again; a log whose first factor comes often
  // (a few factors in turn among others) is taken for none after these tries, so that the
  // search stays a few reads of the log.
  constexpr int kTries = 8;
  int tries = 0;
  for (std::size_t p = kLongest + 1; 2 * p <= log.size() && tries < kTries; ++p) {
    if (log[p] != log[0]) continue;
    ++tries;
    std::size_t s = p;
    while (s < log.size() && log[s] == log[s - p]) ++s;
    if (s < log.size()) continue;
    FactorCycle cycle;
    cycle.period = static_cast<std::uint32_t>(p);
    cycle.long_factors = std::make_shared<const std::vector<double>>(log.begin(), log.begin() + p);
    return cycle;
  }
  return std::nullopt;
}

// Cycles shared by the maps that owe them (a tree's maps scaled level by level owe one), by
// index; the first is the empty cycle of a map never scaled.
class FactorCycles {
 public:
  const FactorCycle& operator[](std::uint32_t k) const { return cycles_[k]; }
  std::uint32_t intern(const FactorCycle& cycle) {
    // The cycles of a tree come a few at a time: the latest ones are the ones met again.
    const std::size_t looked = cycles_.size() < kLooked ? cycles_.size() : kLooked;
    for (std::size_t k = cycles_.size(); k-- > cycles_.size() - looked;)
      if (cycles_[k] == cycle) return static_cast<std::uint32_t>(k);
    cycles_.push_back(cycle);
    return static_cast<std::uint32_t>(cycles_.size() - 1);
  }

 private:
  static constexpr std::size_t kLooked = 8;
  std::vector<FactorCycle> cycles_{FactorCycle{}};
};

}  // namespace bq::evaluation::detail
