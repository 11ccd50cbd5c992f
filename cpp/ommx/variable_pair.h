// The key of a quadratic term: a product's two variable ids, normalised so that low <= high.
#pragma once

#include <compare>
#include <cstdint>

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

}  // namespace bq::ommx
