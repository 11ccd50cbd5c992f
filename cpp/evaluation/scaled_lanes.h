// Coefficients multiplied by runs of factors in turn, a block of them at a time: the loops the
// scaled term maps (scaled_groups.h, scaled_record_sum.h) spend their time in. Each coefficient
// takes its factors in order, one rounding after another, so that its bits are those of scaling
// it level by level; only the order across coefficients changes, which changes no bit.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "support/parallel_parts.h"

namespace bq::evaluation::detail {

// Scalings made per load and store of a coefficient.
inline constexpr std::uint32_t kScalingsAtOnce = 8;

// The factors a map logs before every coefficient is brought up through them, after `settles`
// such settles of the map: a settle walks every coefficient of the map, which costs about what a
// few hundred of its multiplications cost, so the run doubles at each settle (to a cap) to keep
// the walks a small share of a long chain's work; the first comes early, so that a short map's
// log stays short.
inline constexpr std::size_t kFirstLoggedRun = 2048;
inline constexpr std::uint32_t kLoggedRunDoublings = 3;
inline std::size_t logged_run(std::uint32_t settles) {
  return kFirstLoggedRun << std::min(settles, kLoggedRunDoublings);
}

// `count` coefficients each multiplied by `factors[0]`, .. `factors[steps - 1]` in turn (steps
// up to kScalingsAtOnce), by the build of the loop for the widest vector unit the processor has.
void multiply_in_turn(double* values, std::size_t count, const double* factors,
                      std::uint32_t steps);
// The builds of that loop this processor runs, the baseline first and the widest last: each
// gives the baseline's bits.
using MultiplyInTurn = void (*)(double*, std::size_t, const double*, std::uint32_t);
struct MultiplyInTurnBuild {
  const char* name;
  MultiplyInTurn multiply;
};
const std::vector<MultiplyInTurnBuild>& multiply_in_turn_builds();

// Coefficient `j` multiplied by `factors[from[j]]`, .. the last factor in turn (`from` ascending,
// up to `factors.size()`), polling for a stop on a long run; false when a coefficient ends 0 or
// not finite (a product that is one stays one, the factors being finite and not 0).
bool multiply_from_each_place(double* values, const std::uint32_t* from, std::size_t count,
                              std::span<const double> factors);

// The coefficients `magnitude(k)` (a reference) of `items` each multiplied by the factors from
// `place(k)` on, a block of them at a time in order of their places (`items` sorted so);
// false when one ends 0 or not finite. Blocks are independent (each coefficient takes its own
// factors in turn), so many blocks over many factors are shared out among threads: a chain
// scaled at every level owes each term every later factor, work that grows as its square.
template <class Magnitude, class Place>
bool multiply_items_from_their_places(std::vector<std::uint32_t>& items, Magnitude&& magnitude,
                                      Place&& place, std::span<const double> factors) {
  const auto by_place = [&](std::uint32_t a, std::uint32_t b) { return place(a) < place(b); };
  // A tree's entries often come newest first: their places descending, turned round in place
  // (the order of equal places changes no bit: each coefficient takes its own factors).
  if (!std::is_sorted(items.begin(), items.end(), by_place)) {
    if (std::is_sorted(items.rbegin(), items.rend(), by_place))
      std::reverse(items.begin(), items.end());
    else
      std::stable_sort(items.begin(), items.end(), by_place);
  }
  // A block's coefficients and places, in the first-level cache while every factor passes.
  constexpr std::size_t kBlock = 2048;
  const std::size_t blocks = (items.size() + kBlock - 1) / kBlock;
  std::size_t multiplications = 0;
  for (const std::uint32_t item : items) multiplications += factors.size() - place(item);
  // A part is worth a thread from about a millisecond of multiplications on.
  constexpr std::size_t kMultiplicationsPerPart = std::size_t{1} << 22;
  const std::size_t parts =
      std::min(blocks, support::parallel_parts(multiplications, kMultiplicationsPerPart));
  std::vector<std::vector<double>> values(parts);
  std::vector<std::vector<std::uint32_t>> from(parts);
  std::atomic<bool> kept_all{true};
  const auto multiply_block = [&](std::size_t block, std::size_t worker) {
    if (!kept_all.load(std::memory_order_relaxed)) return;
    const std::size_t first = block * kBlock;
    const std::size_t count = std::min(kBlock, items.size() - first);
    values[worker].resize(count);
    from[worker].resize(count);
    for (std::size_t j = 0; j < count; ++j) {
      values[worker][j] = magnitude(items[first + j]);
      from[worker][j] = place(items[first + j]);
    }
    if (!multiply_from_each_place(values[worker].data(), from[worker].data(), count, factors)) {
      kept_all.store(false, std::memory_order_relaxed);
      return;
    }
    for (std::size_t j = 0; j < count; ++j) magnitude(items[first + j]) = values[worker][j];
  };
  if (parts <= 1) {
    for (std::size_t block = 0; block < blocks && kept_all.load(); ++block)
      multiply_block(block, 0);
  } else {
    // The first blocks hold the lowest places, the most factors: taken first, they end together.
    support::run_items(blocks, parts, multiply_block);
  }
  return kept_all.load();
}

}  // namespace bq::evaluation::detail
