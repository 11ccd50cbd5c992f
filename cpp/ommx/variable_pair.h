// The key of a quadratic term: a product's two variable ids, normalised so that low <= high.
#pragma once

#include <algorithm>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace bq::ommx {

using VariableId = std::uint64_t;

struct VariablePair {
  VariableId low = 0;
  VariableId high = 0;
  static VariablePair of(VariableId a, VariableId b) {
    return a <= b ? VariablePair{a, b} : VariablePair{b, a};
  }
  friend bool operator==(VariablePair, VariablePair) = default;
  friend auto operator<=>(VariablePair, VariablePair) = default;
};

// What a pass over a list of pairs learns of their ids, kept beside the list so that the id
// check and the encoder need not read it again: the smallest and largest id, every id or-ed,
// and how many lows and highs take more than one varint byte.
struct PairIdFacts {
  VariableId smallest = std::numeric_limits<VariableId>::max();
  VariableId largest = 0;
  VariableId used = 0;
  std::size_t wide_lows = 0;
  std::size_t wide_highs = 0;

  void take(VariablePair pair) {
    smallest = std::min({smallest, pair.low, pair.high});
    largest = std::max({largest, pair.low, pair.high});
    used |= pair.low | pair.high;
    wide_lows += (pair.low >> 7) != 0;
    wide_highs += (pair.high >> 7) != 0;
  }
  friend bool operator==(const PairIdFacts&, const PairIdFacts&) = default;
};

}  // namespace bq::ommx
