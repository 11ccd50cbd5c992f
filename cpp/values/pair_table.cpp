#include "values/pair_table.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "support/fast_roads.h"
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

// The cells of the rows from `low_min` to `low_max` as for_records lays them out, as a double
// (an estimate where it is past 2^53).
double cells_of(std::uint64_t low_min, std::uint64_t low_max, std::uint64_t high_min,
                std::uint64_t high_max) {
  // Rows below high_min hold the whole width; from high_min on, one cell fewer each.
  const auto full =
      static_cast<double>(low_min < high_min ? std::min(low_max + 1, high_min) - low_min : 0);
  const double width = static_cast<double>(high_max - high_min + 1);
  double cells = full * width;
  const std::uint64_t from = std::max(low_min, high_min);
  if (from <= low_max) {
    const auto rows = static_cast<double>(low_max - from + 1);
    const auto longest = static_cast<double>(high_max - from + 1);
    cells += rows * longest - rows * (rows - 1) / 2;
  }
  return cells;
}

// How many records are read between two looks at whether the box has outgrown the table.
constexpr std::size_t kLookEvery = 4096;

}  // namespace

std::optional<PairTable> PairTable::for_records(std::span<const SumTerm> terms) {
  std::uint64_t low_min = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t low_max = 0;
  std::uint64_t high_min = std::numeric_limits<std::uint64_t>::max();
  std::uint64_t high_max = 0;
  std::size_t pairs = 0;
  // The box only grows: once its cells pass what the most pairs the records can hold allow,
  // the rest need not be read (pairs spread over many ids, as a sparse graph's edges).
  const auto most_cells = static_cast<double>(kCellsPerPair) * static_cast<double>(terms.size());
  support::InterruptCountdown countdown;
  for (std::size_t k = 0; k < terms.size(); ++k) {
    const SumTerm& term = terms[k];
    countdown.tick();
    if (k % kLookEvery == kLookEvery - 1 && pairs > 0 &&
        cells_of(low_min, low_max, high_min, high_max) > most_cells)
      return std::nullopt;
    if (!is_pair_shape(term.shape)) continue;
    const ommx::VariablePair pair = ommx::VariablePair::of(term.index, term.second);
    low_min = std::min(low_min, pair.low);
    low_max = std::max(low_max, pair.low);
    high_min = std::min(high_min, pair.high);
    high_max = std::max(high_max, pair.high);
    ++pairs;
  }
  if (pairs < kMinPairs || !support::fast_road(support::FastRoad::kPairTable)) return std::nullopt;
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
