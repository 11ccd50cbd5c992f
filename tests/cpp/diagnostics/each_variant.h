// Calls `visit(error)` once per alternative of an error category, each default-constructed,
// so that tests can walk every variant without listing them by hand.
#pragma once

#include <cstddef>
#include <utility>
#include <variant>

namespace bq::diag::testing {

template <class Error, class Visit>
void for_each_variant(Visit&& visit) {
  using V = decltype(Error{}.value);
  [&]<std::size_t... I>(std::index_sequence<I...>) {
    (visit(Error{V(std::in_place_index<I>)}), ...);
  }(std::make_index_sequence<std::variant_size_v<V>>{});
}

}  // namespace bq::diag::testing
