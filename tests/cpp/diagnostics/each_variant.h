// Calls `visit(error)` once per alternative of an error category, each default-constructed,
// so that tests can walk every variant without listing them by hand.
#pragma once

#include <cstddef>
#include <utility>
#include <variant>

namespace bq::diag::testing {

// `Count` limits the walk to the first alternatives (those without a wrapped error).
template <class Error, std::size_t Count = std::variant_size_v<decltype(Error{}.value)>,
          class Visit>
void for_each_variant(Visit&& visit) {
  using V = decltype(Error{}.value);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (visit(Error{V(std::in_place_index<I>)}), ...);
  }(std::make_index_sequence<Count>{});
}

}  // namespace bq::diag::testing
