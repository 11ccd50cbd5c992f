// Term-level helpers shared by the function sources (not part of the layer's interface).
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "ommx/function.h"

namespace bq::ommx::detail {

// Accumulation into a term map: insert, or sum and remove the term when the sum is 0.
template <class Map, class Key>
CoefficientResult accumulate(Map& map, Key&& key, double c) {
  if (std::isnan(c)) return std::unexpected(CoefficientError::Nan);
  if (std::isinf(c)) return std::unexpected(CoefficientError::Infinite);
  if (c == 0.0) return {};
  auto [it, inserted] = map.try_emplace(std::forward<Key>(key), c);
  if (inserted) return {};
  const double sum = it->second + c;
  if (sum == 0.0) {
    map.erase(it);
    return {};
  }
  if (std::isinf(sum)) return std::unexpected(CoefficientError::Infinite);
  it->second = sum;
  return {};
}

inline CoefficientResult accumulate_constant(double& constant, double c) {
  if (std::isnan(c)) return std::unexpected(CoefficientError::Nan);
  if (std::isinf(c)) return std::unexpected(CoefficientError::Infinite);
  const double sum = constant + c;
  if (std::isinf(sum)) return std::unexpected(CoefficientError::Infinite);
  constant = sum == 0.0 ? 0.0 : sum;
  return {};
}

// Every stored term of a function as (sorted ids, coefficient); the constant has no ids.
std::vector<std::pair<MonomialIds, double>> monomial_terms(const Function& f);

}  // namespace bq::ommx::detail
