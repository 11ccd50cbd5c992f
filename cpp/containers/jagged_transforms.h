// Arrays derived from a jagged array without computing anything: element-wise transforms keep
// the structure and wrap the value producer; subscript views rewrite paths for both producers.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "containers/delayed_jagged.h"
#include "containers/view_plan.h"

namespace bq::containers {

// The same structure with f applied to each element when it is read.
template <class T, class F>
auto map_elements(DelayedJaggedArray<T> array, F f)
    -> DelayedJaggedArray<std::decay_t<std::invoke_result_t<const F&, T>>> {
  using U = std::decay_t<std::invoke_result_t<const F&, T>>;
  return DelayedJaggedArray<U>(
      value_producer<U>([source = array.value_producer(), f = std::move(f)](PathView path) {
        return f(source->call(path));
      }),
      array.length_producer(), array.depth());
}

// Elements paired with (a copy of) their path.
template <class T>
DelayedJaggedArray<std::pair<IndexPath, T>> with_paths(DelayedJaggedArray<T> array) {
  using P = std::pair<IndexPath, T>;
  return DelayedJaggedArray<P>(value_producer<P>([source = array.value_producer()](PathView path) {
                                 return P(IndexPath(path), source->call(path));
                               }),
                               array.length_producer(), array.depth());
}

// The structure of an array with each element replaced by its own path.
inline DelayedJaggedArray<IndexPath> paths_as_elements(LengthRef length, std::uint64_t depth) {
  return DelayedJaggedArray<IndexPath>(
      value_producer<IndexPath>([](PathView path) { return IndexPath(path); }), std::move(length),
      depth);
}

// The view a subscript list denotes (see view_plan.h). No subscripts: the array itself.
template <class T>
std::expected<DelayedJaggedArray<T>, JaggedViewError> subscript_view(
    DelayedJaggedArray<T> array, std::vector<JaggedSubscript> subscripts) {
  if (subscripts.size() > array.depth()) return std::unexpected(JaggedViewError::TooManySubscripts);
  if (subscripts.empty()) return array;
  auto plan = ViewPlan::make(std::move(subscripts), array.depth(), *array.length_producer());
  if (!plan) return std::unexpected(plan.error());
  const std::uint64_t depth = (*plan)->depth();
  ValueRef<T> value =
      value_producer<T>([source = array.value_producer(), parent = array.length_producer(),
                         plan = *plan](PathView path) {
        const auto mapped = plan->map(path, *parent);
        support::check_invariant(mapped.has_value(), "no element at a jagged view path");
        return source->call(mapped->path.span());
      });
  return DelayedJaggedArray<T>(
      std::move(value), view_length_producer(array.length_producer(), std::move(*plan)), depth);
}

}  // namespace bq::containers
