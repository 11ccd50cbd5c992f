#include "values/pair_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/huge_pages.h"
#include "support/interrupt.h"
#include "values/sum_chain.h"

namespace bq::values::detail {

namespace {

// Fewer pairs are logged: the table would not pay for itself.
constexpr std::size_t kMinPairs = 4096;
// At most this many cells per pair.
constexpr std::uint64_t kCellsPerPair = 4;
// Half the largest double: while the magnitudes added stay below it, no partial sum of a cell
// (nor the rounding of the running bound) reaches infinity.
constexpr double kMagnitudeBound = std::numeric_limits<double>::max() / 2;

}  // namespace

std::optional<PairTable> PairTable::for_records(std::span<const SumTerm> terms) {
  std::uint64_t low_min = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t low_max = 0;
  std::uint64_t high_min = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t high_max = 0;
  std::size_t pairs = 0;
  support::InterruptCountdown countdown;
  for (const SumTerm& term : terms) {
    countdown.tick();
    if (!is_pair_shape(term.shape)) continue;
    const ommx::VariablePair pair = ommx::VariablePair::of(term.index, term.second);
    low_min = std::min(low_min, pair.low);
    low_max = std::max(low_max, pair.low);
    high_min = std::min(high_min, pair.high);
    high_max = std::max(high_max, pair.high);
    ++pairs;
  }
  if (pairs < kMinPairs) return std::nullopt;
  // Row `low` holds the ids from max(low, high_min) to high_max: a pair's low id is never above
  // its high one, so a square box keeps half its cells.
  PairTable table;
  table.pairs_ = pairs;
  table.low_first_ = low_min;
  table.high_first_ = high_min;
  const std::uint64_t limit = kCellsPerPair * pairs;
  const std::uint64_t rows = low_max - low_min + 1;
  if (rows > limit) return std::nullopt;
  table.row_start_.reserve(rows + 1);
  std::uint64_t cells = 0;
  for (std::uint64_t row = 0; row < rows; ++row) {
    table.row_start_.push_back(cells);
    cells += high_max - std::max(low_min + row, high_min) + 1;
    if (cells > limit) return std::nullopt;
  }
  table.row_start_.push_back(cells);
  table.sums_.reserve(cells);
  support::advise_huge_pages(table.sums_.data(), cells * sizeof(double));
  table.sums_.resize(cells, 0.0);
  return table;
}

bool PairTable::add(std::uint64_t a, std::uint64_t b, double c) {
  const double magnitudes = magnitudes_ + std::fabs(c);
  if (!(magnitudes <= kMagnitudeBound)) return false;
  magnitudes_ = magnitudes;
  const ommx::VariablePair pair = ommx::VariablePair::of(a, b);
  sums_[row_start_[pair.low - low_first_] + (pair.high - std::max(pair.low, high_first_))] += c;
  return true;
}

std::vector<std::pair<ommx::VariablePair, double>> PairTable::sorted_pairs() const {
  std::vector<std::pair<ommx::VariablePair, double>> out;
  out.reserve(std::min<std::uint64_t>(pairs_, sums_.size()));
  support::InterruptCountdown countdown;
  for (std::size_t row = 0; row + 1 < row_start_.size(); ++row) {
    countdown.tick();
    const std::uint64_t low = low_first_ + row;
    const std::uint64_t first = std::max(low, high_first_);
    for (std::uint64_t k = row_start_[row]; k < row_start_[row + 1]; ++k)
      if (sums_[k] != 0.0)
        out.emplace_back(ommx::VariablePair{low, first + (k - row_start_[row])}, sums_[k]);
  }
  return out;
}

}  // namespace bq::values::detail
