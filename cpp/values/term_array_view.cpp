/*
 * Selects part of a lazy array whose producer gives records, as another lazy array that still
 * gives records, so sums over a slice can keep reading blocks. Each selection is reduced to a
 * start position and an even step per remaining axis; positions without an even step give no view.
 * The view holds no elements: values and single records go through a mapped source index, while
 * runs are handed to the source as one strided run where possible and otherwise read one element
 * at a time.
 */
#include "values/term_array_view.h"

#include <memory>
#include <utility>
#include <vector>

#include "support/ndarray_shape.h"
#include "values/simple_term_source.h"
#include "values/sum_chain.h"
#include "values/term_array_producer.h"

namespace bq::values {
namespace {

using containers::AxisSelection;
using containers::IndexBuffer;

// An axis of the view: source axis `source_axis` at position first + step * coordinate.
struct ViewAxis {
  std::size_t source_axis = 0;
  std::int64_t step = 1;
  std::int64_t offset_step = 0;  // step times the source axis's row-major stride
};

class TermArrayView final : public containers::ArrayProducer<Value>, public SimpleTermSource {
 public:
  TermArrayView(containers::ArrayProducerRef<Value> source, const SimpleTermSource& terms,
                IndexBuffer first_index, std::size_t first_offset, std::vector<ViewAxis> axes,
                containers::Dims shape)
      : source_(std::move(source)),
        terms_(terms),
        first_index_(std::move(first_index)),
        first_offset_(first_offset),
        axes_(std::move(axes)),
        shape_(std::move(shape)) {}

  // A value is computed by the source producer at the mapped index, so both the value and the
  // record of an element come from the same source position.
  Value call(containers::Index index) const override {
    const IndexBuffer at = source_index(index);
    return source_->call(at.span());
  }

  bool simple_term_at(containers::Index index, SumTerm& out) const override {
    const IndexBuffer at = source_index(index);
    return terms_.simple_term_at(at.span(), out);
  }

  // A run along one axis of the view is a run of the source when the axis steps forward;
  // any other is read element by element.
  bool simple_term_run(std::size_t first, std::size_t stride, std::size_t count,
                       SumTerm* out) const override {
    // Must come first: run_axis computes count - 1, which would wrap for 0, and view_index would
    // divide by zero when an axis has length 0.
    if (count == 0) return true;
    const IndexBuffer start = view_index(first);
    // The source's stride is unsigned, so a reversed axis (negative step) or a repeated position
    // (step 0) cannot be passed on as a run and takes the loop below.
    if (auto axis = run_axis(start, stride, count); axis && axes_[*axis].offset_step > 0)
      return terms_.simple_term_run(source_offset(start), axes_[*axis].offset_step, count, out);
    // On false, the records before the failing element have already been written to `out`, so its
    // contents count only when the result is true.
    for (std::size_t k = 0; k < count; ++k) {
      const IndexBuffer index = view_index(first + k * stride);
      if (!simple_term_at(index.span(), out[k])) return false;
    }
    return true;
  }
  // Its reads keep no state: they are the source's at the positions the view works out.
  bool reads_at_once() const override { return terms_.reads_at_once(); }

 private:
  // Starts from the view's first element, so axes fixed by a single index keep their position. The
  // sum is signed because a step may be negative: first 5, step -2, coordinate 2 gives 1.
  IndexBuffer source_index(containers::Index index) const {
    IndexBuffer at = first_index_;
    for (std::size_t k = 0; k < axes_.size() && k < index.size(); ++k)
      at[axes_[k].source_axis] =
          static_cast<std::size_t>(static_cast<std::int64_t>(at[axes_[k].source_axis]) +
                                   axes_[k].step * static_cast<std::int64_t>(index[k]));
    return at;
  }
  // For a source of shape {4, 6} with row 2 and columns {1, 3, 5}, first_offset_ is 13 and
  // offset_step 2, so view coordinate 2 lands on 17, which is row 2, column 5.
  std::size_t source_offset(const IndexBuffer& index) const {
    std::int64_t offset = static_cast<std::int64_t>(first_offset_);
    for (std::size_t k = 0; k < axes_.size(); ++k)
      offset += axes_[k].offset_step * static_cast<std::int64_t>(index[k]);
    return static_cast<std::size_t>(offset);
  }
  // Peels coordinates off from the last axis: offset 7 in shape {3, 4} gives {1, 3}.
  IndexBuffer view_index(std::size_t offset) const {
    IndexBuffer index(shape_.size(), 0);
    for (std::size_t axis = shape_.size(); axis-- > 0;) {
      index[axis] = offset % shape_[axis];
      offset /= shape_[axis];
    }
    return index;
  }
  // The axis a run of `count` from `start` moves along when `stride` is that axis's row-major
  // stride and the run stays within it.
  std::optional<std::size_t> run_axis(const IndexBuffer& start, std::size_t stride,
                                      std::size_t count) const {
    std::size_t axis_stride = 1;
    for (std::size_t axis = shape_.size(); axis-- > 0;) {
      // With shape {3, 4}, stride 4 and start {1, 2}, axis 0 matches and has one more row after
      // the start, so a count of 2 fits and 3 does not.
      if (axis_stride == stride)
        return count - 1 <= shape_[axis] - 1 - start[axis] ? std::optional(axis) : std::nullopt;
      axis_stride *= shape_[axis];
    }
    return std::nullopt;
  }

  containers::ArrayProducerRef<Value> source_;
  // Refers to the same producer that source_ holds, so both must be set from one array.
  const SimpleTermSource& terms_;  // source_ itself
  IndexBuffer first_index_;        // the source index of the view's first element
  std::size_t first_offset_;       // its row-major offset
  std::vector<ViewAxis> axes_;
  containers::Dims shape_;
};

// The step of evenly spaced positions (1 for fewer than two).
std::optional<std::int64_t> even_step(const std::vector<std::uint64_t>& positions) {
  if (positions.size() < 2) return 1;
  const std::int64_t step =
      static_cast<std::int64_t>(positions[1]) - static_cast<std::int64_t>(positions[0]);
  for (std::size_t k = 2; k < positions.size(); ++k)
    if (static_cast<std::int64_t>(positions[k]) - static_cast<std::int64_t>(positions[k - 1]) !=
        step)
      return std::nullopt;
  return step;
}

}  // namespace

// Axes beyond the end of `selections` are taken whole. Listed positions and single indexes must
// already lie within their axis.
std::optional<containers::DelayedArray<Value>> term_array_view(
    const containers::DelayedArray<Value>& array, std::span<const AxisSelection> selections) {
  const SimpleTermSource* terms = term_arrays_enabled() ? simple_term_source(array) : nullptr;
  if (terms == nullptr) return std::nullopt;
  const containers::Dims& source_shape = array.shape();
  const support::Strides strides = support::row_major_strides(source_shape);
  IndexBuffer first_index(source_shape.size(), 0);
  std::vector<ViewAxis> axes;
  containers::Dims shape;
  for (std::size_t axis = 0; axis < source_shape.size(); ++axis) {
    const AxisSelection* selection = axis < selections.size() ? &selections[axis] : nullptr;
    std::int64_t step = 1;
    std::size_t length = source_shape[axis];
    if (selection != nullptr) {
      if (const auto* single = std::get_if<AxisSelection::SingleIndex>(&selection->value)) {
        first_index[axis] = single->index;
        // A single index drops the axis from the view's shape; its position lives on only in
        // first_index and first_offset.
        continue;
      }
      if (const auto* listed = std::get_if<AxisSelection::Indices>(&selection->value)) {
        auto even = even_step(listed->positions);
        if (!even) return std::nullopt;
        step = *even;
        length = listed->positions.size();
        // An empty list has no front; the axis then has length 0 and starts at 0.
        if (length > 0) first_index[axis] = listed->positions.front();
      }
    }
    shape.push_back(length);
    axes.push_back({axis, step, step * static_cast<std::int64_t>(strides[axis])});
  }
  // Computed before first_index is moved into the view below.
  std::size_t first_offset = 0;
  for (std::size_t axis = 0; axis < source_shape.size(); ++axis)
    first_offset += first_index[axis] * static_cast<std::size_t>(strides[axis]);
  const std::uint32_t depth = containers::depth_over(array.producer());
  // `shape` is copied here because the returned array takes the original.
  auto view = std::make_shared<TermArrayView>(array.producer(), *terms, std::move(first_index),
                                              first_offset, std::move(axes), shape);
  view->set_chain_depth(depth);
  return containers::DelayedArray<Value>(std::move(shape), std::move(view));
}

}  // namespace bq::values
