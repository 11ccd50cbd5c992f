// The products of two variables of a sum of records summed in a table of the cells of their
// ids' box, in the order of the terms, instead of logged one by one and merged when read
// (ommx/term_list.h): the same sums, read out in key order, without writing the log. Made only
// when every pair of the sum lies in a box of a few cells per pair (a dense matrix's pairs).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "ommx/function.h"
#include "values/function_repr.h"

namespace bq::values::detail {

class PairTable {
 public:
  // The table for the pair records among `terms`, when there are many and they are dense
  // enough; nothing otherwise.
  static std::optional<PairTable> for_records(std::span<const FunctionRepr::SumTerm> terms);

  // Adds `c` (finite, not zero) to the pair's cell. False, with nothing added, when the sum of
  // the magnitudes added would pass the bound under which no cell can overflow: the caller then
  // takes the cells out and adds the rest one by one.
  bool add(std::uint64_t a, std::uint64_t b, double c);

  // The cells whose sums are not zero, in key order.
  std::vector<std::pair<ommx::VariablePair, double>> sorted_pairs() const;

 private:
  PairTable() = default;

  std::uint64_t low_first_ = 0;
  std::uint64_t high_first_ = 0;
  // Where each low id's row of cells starts in `sums_` (one more entry: the end).
  std::vector<std::uint64_t> row_start_;
  std::size_t pairs_ = 0;  // of the records: a bound of the cells that sorted_pairs gives
  std::vector<double> sums_;
  double magnitudes_ = 0.0;
};

}  // namespace bq::values::detail
