/*
 * Turns an array value into its rows, its index positions, or pairs of index and element, and zips
 * two arrays of functions. The evaluators first convert the operand to a jagged array or a tensor,
 * as the dict's `original_array` says, and return the conversion error if that fails. Pairs, and
 * rows of arrays with axes, are computed on demand by producers that read the source, whereas
 * positions are all built at once. Broken assumptions about the operand's shape raise internal
 * errors, not evaluation errors.
 */
#include "values/value_array_views.h"

#include <vector>

#include "ast/conversion_error.h"
#include "containers/array_axes.h"
#include "containers/array_reduce.h"
#include "containers/jagged_whole.h"
#include "support/internal_error.h"
#include "support/interrupt.h"
#include "support/reserve_count.h"
#include "values/element_adapters.h"
#include "values/value_conversion.h"

namespace bq::values {

namespace {

using containers::DelayedArray;

// Read from the declared type, not from the operand, so it is known before any conversion.
std::size_t axis_count(const ast::TensorLikeSpec& spec) {
  return std::visit([](const auto& s) { return s.shape.size(); }, spec.node);
}

// Gives a tuple for any number of axes: [3] becomes (3,) and an empty index becomes ().
Value index_tuple(std::span<const std::size_t> index) {
  std::vector<Value> items;
  items.reserve(index.size());
  for (std::size_t i : index) items.push_back(integer_value(static_cast<std::int64_t>(i)));
  return tuple_value(std::move(items));
}

// With `one_axis`, [3] becomes the integer 3; without it, (3,). The size test keeps a path of
// another length a tuple.
Value index_value(std::span<const std::size_t> index, bool one_axis) {
  if (one_axis && index.size() == 1) return integer_value(static_cast<std::int64_t>(index[0]));
  return index_tuple(index);
}

// The paths of the leaves, depth-first, smaller positions first.
void collect_leaf_paths(const containers::DelayedJaggedArray<Value>& array, bool one_axis,
                        std::vector<Value>& out) {
  support::check_invariant(array.node_at({}).is_list(),
                           "indices of a jagged array whose root is no list");
  // The walk gets just the length producer, so it computes no leaf values. For [[a, b], [c]] it
  // gives (0, 0), (0, 1), (1, 0).
  containers::LeafPaths leaves(array.length_producer());
  while (const std::optional<containers::PathView> path = leaves.next())
    out.push_back(index_value(*path, one_axis));
}

}  // namespace

EvalResult<DelayedArray<Value>> eval_rows(const typing::RowsDict& dict, Value operand) {
  if (dict.original_array.is_jagged()) {
    auto jagged = value_into_jagged_array(std::move(operand));
    if (!jagged) return std::unexpected(std::move(jagged.error()));
    auto& array = (*jagged);
    switch (dict.shape) {
      case typing::RowsShape::ZeroDim: {
        auto only = array.into_scalar();
        support::check_invariant(only.has_value(), "rows of a scalar jagged array that is a list");
        // A scalar has no axis to split, so it becomes an array with itself as the single row.
        return containers::from_vec(std::vector<Value>{std::move(*only)});
      }
      case typing::RowsShape::OneDim: {
        const containers::LevelLengths levels = containers::delayed_jagged_shape(array);
        containers::Dims shape;
        for (const auto& level : levels) {
          // Without a length for each level there is no dense shape to give the result, so this is
          // a conversion error the user can meet, unlike the invariant checks around it.
          if (!level)
            return std::unexpected(conversion_error(
                ast::ConversionError{ast::ConversionError::JaggedArrayDepthUndetermined{}}));
          shape.push_back(static_cast<std::size_t>(*level));
        }
        // The dense index is passed to the jagged source unchanged as a path. The lambda keeps the
        // value producer itself, because `array` ends with this call.
        return DelayedArray<Value>(std::move(shape),
                                   containers::array_producer<Value>(
                                       [source = array.value_producer()](containers::Index index) {
                                         return source->call(index);
                                       },
                                       containers::depth_over(array.value_producer())));
      }
      case typing::RowsShape::AtLeastTwoDim: {
        auto rows = containers::rows_array(array);
        support::check_invariant(rows.has_value(), "rows of a jagged array whose root is no list");
        // Each row stays jagged and is wrapped when it is asked for.
        return containers::map_array(
            std::move(*rows),
            [](containers::DelayedJaggedArray<Value> row) { return jagged_value(std::move(row)); });
      }
    }
  }
  auto tensor = value_into_tensor(std::move(operand));
  if (!tensor) return std::unexpected(std::move(tensor.error()));
  DelayedArray<Value> array = std::move((*tensor));
  switch (dict.shape) {
    case typing::RowsShape::ZeroDim: {
      support::check_invariant(array.ndim() == 0, "rows of a scalar tensor with axes");
      // The check above is what allows the scalar to be dereferenced without a test.
      return containers::from_vec(std::vector<Value>{*std::move(array).into_scalar()});
    }
    case typing::RowsShape::OneDim:
      // The rows of a one-axis tensor are its elements, so the array already is the answer.
      return array;
    case typing::RowsShape::AtLeastTwoDim:
      support::check_invariant(array.ndim() > 0, "rows of a tensor without axes");
      // A tensor of shape (3, 4) gives three elements, each a tensor value of length 4.
      DelayedArray<DelayedArray<Value>> rows = containers::rows(std::move(array));
      return DelayedArray<Value>(rows.shape(), tensor_element_adapter(rows.producer()));
  }
  support::throw_internal_error("unknown rows shape");
}

EvalResult<DelayedArray<Value>> eval_indices(const typing::IndicesDict& dict, Value operand) {
  // Decides the form of all positions at once: plain integers for a declared single axis, tuples
  // otherwise.
  const bool one_axis = axis_count(dict.original_array) == 1;
  std::vector<Value> positions;
  if (dict.original_array.is_jagged()) {
    auto jagged = value_into_jagged_array(std::move(operand));
    if (!jagged) return std::unexpected(std::move(jagged.error()));
    collect_leaf_paths((*jagged), one_axis, positions);
  } else {
    auto tensor = value_into_tensor(std::move(operand));
    if (!tensor) return std::unexpected(std::move(tensor.error()));
    const containers::Dims& shape = (*tensor).shape();
    // The loop below emits a position before it tests for the end, so a shape such as (0, 3) would
    // wrongly give (0, 0) without this guard.
    if (containers::element_count(shape) > 0) {
      support::reserve_count(positions, containers::element_count(shape));
      // Starts at all zeros and is advanced in place, last axis fastest: shape (2, 2) gives (0,
      // 0), (0, 1), (1, 0), (1, 1).
      containers::IndexBuffer index(shape.size(), 0);
      support::InterruptCountdown countdown;  // every position is made at once
      do {
        countdown.tick();
        positions.push_back(index_value(index.span(), one_axis));
      } while (
          containers::next_row_major(std::span<std::size_t>(index.data(), index.size()), shape));
    }
  }
  return containers::from_vec(std::move(positions));
}

EvalResult<Value> eval_ndenumerate(const typing::NDEnumerateDict& dict, Value operand) {
  // The index is a tuple even for one axis, unlike in `eval_indices`: element x at position 3
  // gives ((3,), x).
  auto pair = [](std::span<const std::size_t> index, Value element) {
    std::vector<Value> items;
    items.reserve(2);
    items.push_back(index_tuple(index));
    // Pushed by move, since a braced list would copy the element and so clone a function.
    items.push_back(std::move(element));
    return tuple_value(std::move(items));
  };
  if (dict.original_array.is_jagged()) {
    auto jagged = value_into_jagged_array(std::move(operand));
    if (!jagged) return std::unexpected(std::move(jagged.error()));
    const auto& array = (*jagged);
    // The lengths and depth are those of the source, so the nesting is unchanged and just the
    // leaves differ: in [[a], [b, c]] the leaf at (1, 0) becomes ((1, 0), b).
    return jagged_value(containers::DelayedJaggedArray<Value>(
        containers::value_producer<Value>(
            [source = array.value_producer(), pair](containers::PathView path) {
              return pair(path, source->call(path));
            },
            containers::depth_over(array.value_producer())),
        array.length_producer(), array.depth()));
  }
  auto tensor = value_into_tensor(std::move(operand));
  if (!tensor) return std::unexpected(std::move(tensor.error()));
  const auto& array = (*tensor);
  // Keeps the shape and calls the source for an element when its pair is asked for. The captured
  // producer keeps the source alive after `tensor` is gone.
  return tensor_value(DelayedArray<Value>(
      array.shape(), containers::array_producer<Value>(
                         [source = array.producer(), pair](containers::Index index) {
                           return pair(index, source->call(index));
                         },
                         containers::depth_over(array.producer()))));
}

// A failed zip is returned as the containers' own error, not as an `EvalError` like the failures
// above, so callers handle it separately.
std::expected<DelayedArray<FunctionPair>, diagnostics::DelayedArrayError> pair_function_arrays(
    DelayedArray<FunctionRepr> lhs, DelayedArray<FunctionRepr> rhs) {
  return containers::zip(std::move(lhs), std::move(rhs));
}

}  // namespace bq::values
