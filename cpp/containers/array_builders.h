// Delayed arrays built from collected data and producer adapters.
#pragma once

#include <cstdint>
#include <type_traits>
#include <utility>
#include <vector>

#include "containers/delayed_array.h"
#include "containers/delayed_jagged.h"
#include "support/reserve_count.h"

namespace bq::containers {

// A one-axis array of the arrays an iterator range yields.
template <class It>
auto delayed_array_of_arrays(It first, It last) {
  using A = std::decay_t<decltype(*first)>;
  std::vector<A> items;
  items.reserve(4);
  for (; first != last; ++first) items.push_back(*first);
  return from_vec(std::move(items));
}

// The rows [begin, end) of a jagged array as a one-axis array of jagged arrays.
template <class T>
DelayedArray<DelayedJaggedArray<T>> delayed_array_of_jagged(const DelayedJaggedArray<T>& array,
                                                            std::uint64_t begin,
                                                            std::uint64_t end) {
  std::vector<DelayedJaggedArray<T>> rows;
  if (end > begin) support::reserve_count(rows, end - begin);
  for (std::uint64_t i = begin; i < end; ++i) {
    auto row = array.row_at(i);
    support::check_invariant(row.has_value(), "row out of range of a jagged array");
    rows.push_back(std::move(*row));
  }
  return from_vec(std::move(rows));
}

}  // namespace bq::containers
