#include "evaluation/scaled_groups.h"

#include <algorithm>
#include <array>
#include <numeric>

#include "evaluation/scaled_lanes.h"

namespace bq::evaluation::detail {

namespace {

// Ranks of one block: 16 KiB of coefficients, in the first-level cache with room to spare.
constexpr std::size_t kGroupsPerBlock = 2048;

}  // namespace

ScaledGroups ScaledGroups::ranked(const std::vector<double>& start,
                                  const std::vector<std::uint32_t>& place,
                                  const std::vector<std::uint32_t>& most) {
  ScaledGroups groups;
  const std::size_t count = start.size();
  std::vector<std::uint32_t> rank(count);
  std::iota(rank.begin(), rank.end(), std::uint32_t{0});
  std::sort(rank.begin(), rank.end(), [&](std::uint32_t a, std::uint32_t b) {
    if (place[a] != place[b]) return place[a] < place[b];
    return most[a] > most[b] || (most[a] == most[b] && a < b);
  });
  groups.values_.resize(count);
  groups.most_.resize(count);
  groups.rank_of_.resize(count);
  groups.block_of_rank_.resize(count);
  for (std::uint32_t r = 0; r < count; ++r) {
    const std::uint32_t g = rank[r];
    groups.values_[r] = start[g];
    groups.most_[r] = most[g];
    groups.rank_of_[g] = r;
    // A block ends at kGroupsPerBlock ranks or where the place changes.
    if (r == 0 || place[g] != place[rank[r - 1]] ||
        r - groups.block_start_.back() == kGroupsPerBlock) {
      groups.block_start_.push_back(r);
      groups.place_of_block_.push_back(place[g]);
    }
    groups.block_of_rank_[r] = static_cast<std::uint32_t>(groups.block_start_.size() - 1);
  }
  groups.block_start_.push_back(static_cast<std::uint32_t>(count));
  for (const std::uint32_t m : groups.most_) groups.multiplications_ += m;
  return groups;
}

void ScaledGroups::multiply_steps(double* values, std::size_t count, const FactorCycle& cycle,
                                  std::uint32_t from, std::uint32_t steps) {
  // A cycle with no factor has no scaling owed.
  if (count == 0 || cycle.period == 0) return;
  std::array<double, kScalingsAtOnce> factors;
  // The place in the cycle followed along, rather than a remainder per factor: a long cycle's
  // blocks are short, where that division would cost what their multiplications do.
  std::uint32_t place = cycle.period == 1 ? 0 : from % cycle.period;
  for (std::uint32_t done = 0; done < steps;) {
    const std::uint32_t now = std::min(steps - done, kScalingsAtOnce);
    for (std::uint32_t s = 0; s < now; ++s) {
      factors[s] = cycle.at_place(place);
      if (++place == cycle.period) place = 0;
    }
    multiply_in_turn(values, count, factors.data(), now);
    done += now;
    // A long run of scalings of a large block is long work.
    if (done % (64 * kScalingsAtOnce) == 0) support::poll_interrupt();
  }
}

}  // namespace bq::evaluation::detail
