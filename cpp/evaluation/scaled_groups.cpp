#include "evaluation/scaled_groups.h"

#include <algorithm>
#include <array>
#include <numeric>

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
  return groups;
}

namespace {

// Scalings made per load and store of a coefficient.
constexpr std::uint32_t kStepsAtOnce = 8;

// The function multiplying each coefficient by a few factors in turn, also built for a wider
// vector unit where the processor has one (the same multiplications, so the same bits).
#if defined(__x86_64__) && defined(__linux__) && defined(__GNUC__) && !defined(__clang__)
[[gnu::target_clones("avx2", "default")]]
#endif
void multiply_in_turn(double* values, std::size_t count, const double* factors,
                      std::uint32_t steps) {
  if (steps == kStepsAtOnce) {
    const double f0 = factors[0], f1 = factors[1], f2 = factors[2], f3 = factors[3];
    const double f4 = factors[4], f5 = factors[5], f6 = factors[6], f7 = factors[7];
    for (std::size_t r = 0; r < count; ++r) {
      double v = values[r];
      v *= f0;
      v *= f1;
      v *= f2;
      v *= f3;
      v *= f4;
      v *= f5;
      v *= f6;
      v *= f7;
      values[r] = v;
    }
    return;
  }
  for (std::uint32_t s = 0; s < steps; ++s) {
    const double f = factors[s];
    for (std::size_t r = 0; r < count; ++r) values[r] *= f;
  }
}

}  // namespace

void ScaledGroups::multiply_steps(double* values, std::size_t count, const FactorCycle& cycle,
                                  std::uint32_t from, std::uint32_t steps) {
  // A cycle with no factor has no scaling owed.
  if (count == 0 || cycle.period == 0) return;
  std::array<double, kStepsAtOnce> factors;
  for (std::uint32_t done = 0; done < steps;) {
    const std::uint32_t now = std::min(steps - done, kStepsAtOnce);
    for (std::uint32_t s = 0; s < now; ++s) factors[s] = cycle.at(from + done + s);
    multiply_in_turn(values, count, factors.data(), now);
    done += now;
    // A long run of scalings of a large block is long work.
    if (done % (64 * kStepsAtOnce) == 0) support::poll_interrupt();
  }
}

}  // namespace bq::evaluation::detail
