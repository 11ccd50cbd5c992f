// Axis operations of delayed arrays: each returns an array whose producer maps the requested
// index to an index of the source; no element is computed (flatten reads one element, to
// learn the inner shape).
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "containers/delayed_array.h"
#include "diagnostics/records/delayed_array_error.h"

namespace bq::containers {

// Position (i - shift) mod n, exact for every shift (n > 0).
inline std::size_t rolled_position(std::size_t i, std::int64_t shift, std::size_t n) {
  const __int128 r =
      (static_cast<__int128>(i) - static_cast<__int128>(shift)) % static_cast<__int128>(n);
  return static_cast<std::size_t>(r < 0 ? r + static_cast<__int128>(n) : r);
}

// Drops an axis, keeping coordinate 0 along it. An axis beyond the array leaves it unchanged.
template <class T>
DelayedArray<T> remove_axis(DelayedArray<T> array, std::size_t axis) {
  if (axis >= array.ndim()) return array;
  Dims shape = array.shape();
  support::check_invariant(shape[axis] != 0, "Cannot remove axis of length zero");
  shape.erase(axis);
  return DelayedArray<T>(std::move(shape),
                         array_producer<T>(
                             [source = array.producer(), axis](Index index) {
                               IndexBuffer full(index);
                               full.insert(axis, 0);
                               return source->call(full.span());
                             },
                             depth_over(array.producer())),
                         array.open_axes().without(axis));
}

// Element i of the result is element (i - shift) mod n of the source along the axis.
template <class T>
DelayedArray<T> roll(DelayedArray<T> array, std::size_t axis, std::int64_t shift) {
  if (axis >= array.ndim()) return array;
  const std::size_t n = array.shape()[axis];
  return DelayedArray<T>(array.shape(),
                         array_producer<T>(
                             [source = array.producer(), axis, shift, n](Index index) {
                               IndexBuffer moved(index);
                               moved[axis] = rolled_position(moved[axis], shift, n);
                               return source->call(moved.span());
                             },
                             depth_over(array.producer())),
                         array.open_axes());
}

// Keeps the listed positions of an axis, in list order (repeats allowed). Positions must lie
// within the axis: callers check them and report their own errors first.
template <class T>
DelayedArray<T> take(const DelayedArray<T>& array, std::size_t axis,
                     std::vector<std::size_t> positions) {
  if (axis >= array.ndim()) return array;
  Dims shape = array.shape();
  const std::size_t d = shape[axis];
  for (std::size_t p : positions)
    if (p >= d)
      support::throw_internal_error("Index " + std::to_string(p) + " exceeds length " +
                                    std::to_string(d));
  shape[axis] = positions.size();
  // No position of an open axis can be taken: it stays open, the other axes as they were.
  const OpenAxes open = array.open_axes();
  auto table = std::make_shared<const std::vector<std::size_t>>(std::move(positions));
  return DelayedArray<T>(
      std::move(shape),
      array_producer<T>(
          [source = array.producer(), axis, table = std::move(table)](Index index) {
            IndexBuffer picked(index);
            picked[axis] = (*table)[picked[axis]];
            return source->call(picked.span());
          },
          depth_over(array.producer())),
      open);
}

// The array as a one-axis array of its rows (sub-arrays along axis 0).
template <class T>
DelayedArray<DelayedArray<T>> rows(DelayedArray<T> array) {
  support::check_invariant(array.ndim() > 0, "rows of a zero-dimensional array");
  Dims row_shape(std::span<const std::size_t>(array.shape()).subspan(1));
  const OpenAxes row_open = array.open_axes().without(0);
  OpenAxes outer_open;
  if (array.open_axes().contains(0)) outer_open.add(0);
  return DelayedArray<DelayedArray<T>>(
      Dims{array.shape()[0]},
      array_producer<DelayedArray<T>>(
          [source = array.producer(), row_shape, row_open](Index index) {
            support::check_invariant(!index.empty(), "row index without a coordinate");
            const std::size_t i = index[0];
            return DelayedArray<T>(row_shape,
                                   array_producer<T>(
                                       [source, i](Index j) {
                                         IndexBuffer full;
                                         full.reserve(j.size() + 1);
                                         full.push_back(i);
                                         full.append(j);
                                         return source->call(full.span());
                                       },
                                       depth_over(source)),
                                   row_open);
          },
          depth_over(array.producer())),
      outer_open);
}

// An array of equally shaped arrays as one array: the outer axes, then the inner ones. The
// inner arrays are read once here (each is only a shape and a producer; none of their
// elements is computed) so that a differing shape is refused with ShapeMismatch (the first
// shape, then the offending one) instead of surfacing as a bad read later. An empty outer
// array gives shape [0].
template <class T>
std::expected<DelayedArray<T>, diagnostics::DelayedArrayError> flatten(
    DelayedArray<DelayedArray<T>> outer) {
  const std::size_t k = outer.ndim();
  if (outer.len() == 0)
    return DelayedArray<T>(Dims{0}, array_producer<T>([](Index) -> T {
                             support::throw_internal_error("Index out of bounds");
                           }));
  std::optional<Dims> inner_shape;
  std::optional<diagnostics::DelayedArrayError> mismatch;
  outer.for_each_indexed([&](Index, const DelayedArray<T>& inner) {
    if (!inner_shape) {
      inner_shape = inner.shape();
      return true;
    }
    if (inner.shape() == *inner_shape) return true;
    mismatch = diagnostics::DelayedArrayError{diagnostics::DelayedArrayError::ShapeMismatch{
        std::vector<std::uint64_t>(inner_shape->begin(), inner_shape->end()),
        std::vector<std::uint64_t>(inner.shape().begin(), inner.shape().end())}};
    return false;
  });
  if (mismatch) return std::unexpected(std::move(*mismatch));
  Dims shape = outer.shape();
  shape.append(*inner_shape);
  return DelayedArray<T>(std::move(shape),
                         array_producer<T>(
                             [source = outer.producer(), k](Index index) -> T {
                               support::check_invariant(index.size() >= k,
                                                        "flattened index too short");
                               return source->call(index.first(k)).at(index.subspan(k));
                             },
                             depth_over(outer.producer())));
}

}  // namespace bq::containers
