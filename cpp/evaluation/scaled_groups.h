// Coefficients scaled in step by a cycle of factors: the groups of a term map's keys that start
// from one coefficient at one place of the cycle (scaled_record_sum.h), each group's coefficient
// multiplied by the cycle's factor of each scaling in turn, as often as its most owing key needs.
//
// With every coefficient distinct each key is its own group and a chain of n levels needs about
// n^2 / 2 multiplications (each one rounds, so none can be saved). The groups are ranked by their
// place in the cycle, then by the scalings they need, the most first, and scaled a block of
// consecutive ranks of one place at a time: within a block those still scaled are a prefix and
// all take one factor per scaling, a tight loop over contiguous coefficients that the compiler
// vectorises and that stays in the first-level cache, so that a cycle of several factors costs
// what one factor does. Groups are independent: the order across blocks changes no bit.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "evaluation/scaled_factors.h"
#include "support/interrupt.h"
#include "support/parallel_parts.h"

namespace bq::evaluation::detail {

class ScaledGroups {
 public:
  // The groups by index: the coefficient each starts from, its place in the cycle and the
  // scalings it needs.
  static ScaledGroups ranked(const std::vector<double>& start,
                             const std::vector<std::uint32_t>& place,
                             const std::vector<std::uint32_t>& most);

  std::size_t blocks() const { return block_start_.size() - 1; }
  std::uint32_t rank_of(std::uint32_t group) const { return rank_of_[group]; }
  std::uint32_t block_of(std::uint32_t group) const { return block_of_rank_[rank_of_[group]]; }

  // The scalings past the last a block's keys want.
  static constexpr std::uint32_t kDone = UINT32_MAX;

  // Each block in turn scaled, one scaling after another: at the m-th (from 0), `visit(block, m,
  // values)` reads the coefficients (`values[rank_of(group)]`, each group's scaled m times if it
  // needs that many) and returns the next scaling its keys read at, kDone when none. The
  // scalings up to that one are made together, several multiplications a coefficient per load
  // and store. Polls for a stop at each read. Blocks are shared out among threads when there are
  // many multiplications (a long cycle's groups, each owing most of a long chain): `visit` runs
  // for several blocks at once then, each block's calls in turn.
  template <class Visit>
  void scale(const FactorCycle& cycle, Visit&& visit) {
    const auto scale_block = [&](std::size_t b, std::size_t /*worker*/) {
      const std::uint32_t first = block_start_[b];
      std::size_t active = block_start_[b + 1] - first;
      for (std::uint32_t m = 0;;) {
        const std::uint32_t next = visit(b, m, static_cast<const double*>(values_.data()));
        if (next == kDone) break;
        support::poll_interrupt();
        // A group each of whose keys is read by now needs no more; every other needs them all,
        // as its most owing key is read at `next` or later.
        while (active > 0 && most_[first + active - 1] <= m) --active;
        multiply_steps(values_.data() + first, active, cycle, place_of_block_[b] + m, next - m);
        m = next;
      }
    };
    // A part is worth a thread from about a millisecond of multiplications on.
    constexpr std::size_t kMultiplicationsPerPart = std::size_t{1} << 22;
    const std::size_t parts =
        std::min(blocks(), support::parallel_parts(multiplications_, kMultiplicationsPerPart));
    if (parts <= 1) {
      for (std::size_t b = 0; b < blocks(); ++b) scale_block(b, 0);
    } else {
      support::run_items(blocks(), parts, scale_block);
    }
  }

 private:
  // `count` coefficients each multiplied by the factors of `steps` scalings in turn, the first at
  // place `from` of the cycle.
  static void multiply_steps(double* values, std::size_t count, const FactorCycle& cycle,
                             std::uint32_t from, std::uint32_t steps);

  std::vector<double> values_;          // by rank
  std::vector<std::uint32_t> most_;     // by rank
  std::vector<std::uint32_t> rank_of_;  // by group
  std::vector<std::uint32_t> block_of_rank_;
  std::vector<std::uint32_t> block_start_;  // the first rank of each block, then the end
  std::vector<std::uint32_t> place_of_block_;
  std::size_t multiplications_ = 0;  // the scalings the groups need, all told
};

}  // namespace bq::evaluation::detail
