// Reductions over axes and element-wise combination of delayed arrays. The arithmetic is the
// caller's (a start value and a combining operation); this file keeps the index bookkeeping,
// the fold order (row-major over the reduced axes, accumulator on the left) and the shape
// check.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

#include "containers/delayed_array.h"
#include "diagnostics/records/delayed_array_error.h"

namespace bq::containers {

// The reduced axes: ascending, distinct, below `ndim` (others are ignored).
inline std::vector<std::size_t> normalize_axes(std::vector<std::size_t> axes, std::size_t ndim) {
  std::sort(axes.begin(), axes.end());
  axes.erase(std::unique(axes.begin(), axes.end()), axes.end());
  axes.erase(std::find_if(axes.begin(), axes.end(), [&](std::size_t a) { return a >= ndim; }),
             axes.end());
  return axes;
}

// The array over the axes that remain; element o folds `combine(acc, element)` from `start`
// over the source elements whose remaining coordinates are o. Requires a non-empty axis list
// already normalised.
template <class A, class T, class Combine>
DelayedArray<A> reduce_normalized_axes(DelayedArray<T> array, std::vector<std::size_t> axes,
                                       A start, Combine combine) {
  Dims remaining = array.shape();
  Dims reduced;
  for (std::size_t i = axes.size(); i-- > 0;) {
    reduced.insert(0, remaining[axes[i]]);
    remaining.erase(axes[i]);
  }
  const std::size_t source_ndim = array.ndim();
  return DelayedArray<A>(
      std::move(remaining),
      array_producer<A>(
          [source = array.producer(), axes = std::move(axes), reduced, source_ndim,
           start = std::move(start), combine = std::move(combine)](Index out) {
            A acc = start;
            if (element_count(reduced) == 0) return acc;
            IndexBuffer r(reduced.size(), 0);
            IndexBuffer full;
            full.reserve(source_ndim);
            do {
              full.clear();
              full.append(out);
              for (std::size_t i = 0; i < axes.size(); ++i) full.insert(axes[i], r[i]);
              acc = combine(std::move(acc), source->call(full.span()));
            } while (next_row_major(std::span<std::size_t>(r.data(), r.size()), reduced));
            return acc;
          },
          depth_over(array.producer())));
}

// Sums, products and the like: elements of the same type, folded from `start`. With no axis
// to reduce the array is returned unchanged.
template <class T, class Combine>
DelayedArray<T> reduce_axes(DelayedArray<T> array, std::vector<std::size_t> axes, T start,
                            Combine combine) {
  axes = normalize_axes(std::move(axes), array.ndim());
  if (axes.empty()) return array;
  return reduce_normalized_axes<T>(std::move(array), std::move(axes), std::move(start),
                                   std::move(combine));
}

// Folds whose empty case is absent (minimum and maximum): `combine(optional acc, element)`.
// With no axis to reduce, every element is present as it was.
template <class T, class Combine>
DelayedArray<std::optional<T>> fold_axes(DelayedArray<T> array, std::vector<std::size_t> axes,
                                         std::optional<T> start, Combine combine) {
  axes = normalize_axes(std::move(axes), array.ndim());
  if (axes.empty())
    return map_array(std::move(array),
                     [](T element) { return std::optional<T>(std::move(element)); });
  return reduce_normalized_axes<std::optional<T>>(std::move(array), std::move(axes),
                                                  std::move(start), std::move(combine));
}

inline diagnostics::DelayedArrayError shape_mismatch(std::span<const std::size_t> lhs,
                                                     std::span<const std::size_t> rhs) {
  return diagnostics::DelayedArrayError{diagnostics::DelayedArrayError::ShapeMismatch{
      std::vector<std::uint64_t>(lhs.begin(), lhs.end()),
      std::vector<std::uint64_t>(rhs.begin(), rhs.end())}};
}

// op(left element, right element) at every index of two arrays of the same shape (no
// broadcasting; see combined_shape); ShapeMismatch otherwise.
template <class L, class R, class Op>
auto zip_with(DelayedArray<L> lhs, DelayedArray<R> rhs, Op op)
    -> std::expected<DelayedArray<std::decay_t<std::invoke_result_t<const Op&, L, R>>>,
                     diagnostics::DelayedArrayError> {
  using U = std::decay_t<std::invoke_result_t<const Op&, L, R>>;
  std::optional<CombinedShape> combined = combined_shape(lhs, rhs);
  if (!combined) return std::unexpected(shape_mismatch(lhs.shape(), rhs.shape()));
  return DelayedArray<U>(
      std::move(combined->shape),
      array_producer<U>(
          [left = lhs.producer(), right = rhs.producer(), op = std::move(op)](Index index) {
            L a = left->call(index);
            R b = right->call(index);
            return op(std::move(a), std::move(b));
          },
          depth_over(lhs.producer(), rhs.producer())),
      combined->open);
}

template <class L, class R>
std::expected<DelayedArray<std::pair<L, R>>, diagnostics::DelayedArrayError> zip(
    DelayedArray<L> lhs, DelayedArray<R> rhs) {
  return zip_with(std::move(lhs), std::move(rhs),
                  [](L a, R b) { return std::pair<L, R>(std::move(a), std::move(b)); });
}

}  // namespace bq::containers
