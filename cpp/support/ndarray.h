// A small n-dimensional array with a dynamic number of axes. Storage is reference-counted
// and shared by copies and views; a view has its own shape, strides (in elements, any sign,
// zero for broadcast axes) and offset into the storage. Elements are always visited in
// logical (row-major) order, whatever the strides.
#pragma once

#include <cstddef>
#include <expected>
#include <initializer_list>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

#include "support/internal_error.h"
#include "support/ndarray_shape.h"

namespace bq::support {

template <class T>
class NdArray {
  static_assert(!std::is_same_v<T, bool>, "use an array of std::uint8_t for flags");

 public:
  class const_iterator;

  // An empty array of one axis.
  NdArray() : NdArray(std::make_shared<std::vector<T>>(), 0, Shape{0}, Strides{1}) {}

  // A row-major array; fails with IncompatibleShapes when the data length differs from the
  // element count, or ArithmeticOverflow when that count does not fit.
  static std::expected<NdArray, ShapeError> from_shape_vec(Shape shape, std::vector<T> data) {
    auto count = checked_element_count(shape);
    if (!count) return std::unexpected(count.error());
    if (*count != data.size())
      return std::unexpected(ShapeError{ShapeErrorKind::IncompatibleShapes});
    Strides strides = row_major_strides(shape);
    return NdArray(std::make_shared<std::vector<T>>(std::move(data)), 0, std::move(shape),
                   std::move(strides));
  }
  static NdArray scalar(T value) {
    return NdArray(std::make_shared<std::vector<T>>(1, std::move(value)), 0, Shape{}, Strides{});
  }
  static NdArray from_vector(std::vector<T> data) {
    const std::size_t n = data.size();
    return NdArray(std::make_shared<std::vector<T>>(std::move(data)), 0, Shape{n}, Strides{1});
  }
  // A view of existing storage. Fails with IndexOutOfBounds when an element lies outside the
  // storage, ShapeTooLarge when the offsets overflow, or the errors of checked_element_count.
  static std::expected<NdArray, ShapeError> from_parts(std::shared_ptr<std::vector<T>> storage,
                                                       std::size_t offset, Shape shape,
                                                       Strides strides) {
    check_invariant(storage != nullptr && shape.size() == strides.size(),
                    "array parts with no storage or mismatched strides");
    auto count = checked_element_count(shape);
    if (!count) return std::unexpected(count.error());
    if (*count != 0) {
      auto reach = reached_offsets(static_cast<std::ptrdiff_t>(offset), shape, strides);
      if (!reach) return std::unexpected(reach.error());
      if (reach->low < 0 || static_cast<std::size_t>(reach->high) >= storage->size())
        return std::unexpected(ShapeError{ShapeErrorKind::IndexOutOfBounds});
    } else if (offset > storage->size()) {
      return std::unexpected(ShapeError{ShapeErrorKind::IndexOutOfBounds});
    }
    return NdArray(std::move(storage), offset, std::move(shape), std::move(strides));
  }

  std::size_t ndim() const { return shape_.size(); }
  const Shape& shape() const { return shape_; }
  const Strides& strides() const { return strides_; }
  std::size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }
  std::size_t offset() const { return offset_; }
  const std::shared_ptr<std::vector<T>>& storage() const { return storage_; }
  bool is_row_major() const { return is_row_major_contiguous(shape_, strides_); }
  bool is_column_major() const { return is_column_major_contiguous(shape_, strides_); }

  // The element at an index, or null when the index has the wrong rank or lies outside.
  const T* get(std::span<const std::size_t> index) const {
    if (index.size() != ndim()) return nullptr;
    std::ptrdiff_t at = static_cast<std::ptrdiff_t>(offset_);
    for (std::size_t axis = 0; axis < ndim(); ++axis) {
      if (index[axis] >= shape_[axis]) return nullptr;
      at += static_cast<std::ptrdiff_t>(index[axis]) * strides_[axis];
    }
    return storage_->data() + at;
  }
  // The element at an index that must be valid (a bad one is an internal error).
  const T& at(std::span<const std::size_t> index) const {
    const T* element = get(index);
    if (!element) throw_internal_error("array index out of bounds");
    return *element;
  }
  const T& at(std::initializer_list<std::size_t> index) const {
    return at(std::span<const std::size_t>(index.begin(), index.size()));
  }
  // Replaces one element; storage shared with other arrays is copied first.
  void set(std::span<const std::size_t> index, T value) {
    if (!get(index)) throw_internal_error("array index out of bounds");
    if (storage_.use_count() > 1) *this = to_contiguous();
    *const_cast<T*>(get(index)) = std::move(value);
  }

  const_iterator begin() const { return const_iterator(this); }
  const_iterator end() const { return const_iterator(); }

  // Calls f(index, element) for every element in logical order.
  template <class F>
  void for_each_indexed(F&& f) const {
    for (StridedCursor c(shape_, strides_, static_cast<std::ptrdiff_t>(offset_), count_); !c.done();
         c.advance())
      f(c.index(), (*storage_)[static_cast<std::size_t>(c.offset())]);
  }
  std::vector<T> to_vec() const { return std::vector<T>(begin(), end()); }
  // A row-major copy with storage of its own.
  NdArray to_contiguous() const { return *from_shape_vec(shape_, to_vec()); }

  template <class F>
  auto map(F&& f) const -> NdArray<std::decay_t<std::invoke_result_t<F&, const T&>>> {
    using U = std::decay_t<std::invoke_result_t<F&, const T&>>;
    std::vector<U> out;
    out.reserve(count_);
    for (const T& element : *this) out.push_back(f(element));
    return *NdArray<U>::from_shape_vec(shape_, std::move(out));
  }
  // `f` returns std::expected<U, E>; the first failure in logical order is returned and no
  // later element is converted.
  template <class F>
  auto try_map(F&& f) const
      -> std::expected<NdArray<typename std::invoke_result_t<F&, const T&>::value_type>,
                       typename std::invoke_result_t<F&, const T&>::error_type> {
    using U = typename std::invoke_result_t<F&, const T&>::value_type;
    std::vector<U> out;
    out.reserve(count_);
    for (const T& element : *this) {
      auto converted = f(element);
      if (!converted) return std::unexpected(std::move(converted).error());
      out.push_back(std::move(*converted));
    }
    auto result = NdArray<U>::from_shape_vec(shape_, std::move(out));
    check_invariant(result.has_value(), "mapped array does not fit its shape");
    return std::move(*result);
  }

  // ---- views sharing the storage ----

  NdArray transposed() const {
    return NdArray(storage_, offset_, Shape(shape_.rbegin(), shape_.rend()),
                   Strides(strides_.rbegin(), strides_.rend()));
  }
  // Axis i of the result is axis axes[i] of this array; `axes` must be a permutation.
  NdArray permuted(std::span<const std::size_t> axes) const {
    check_invariant(axes.size() == ndim(), "axis permutation of the wrong length");
    Shape shape(ndim());
    Strides strides(ndim());
    std::vector<bool> used(ndim());
    for (std::size_t i = 0; i < ndim(); ++i) {
      check_invariant(axes[i] < ndim() && !used[axes[i]], "not a permutation of the axes");
      used[axes[i]] = true;
      shape[i] = shape_[axes[i]];
      strides[i] = strides_[axes[i]];
    }
    return NdArray(storage_, offset_, std::move(shape), std::move(strides));
  }
  // Every step-th element of [start, stop) along an axis; a negative step walks backwards
  // from stop - 1. Bad bounds or a zero step are internal errors.
  NdArray sliced(std::size_t axis, std::size_t start, std::size_t stop,
                 std::ptrdiff_t step = 1) const {
    check_invariant(axis < ndim() && start <= stop && stop <= shape_[axis] && step != 0,
                    "array slice out of bounds");
    const std::size_t magnitude = static_cast<std::size_t>(step < 0 ? -step : step);
    const std::size_t length = (stop - start + magnitude - 1) / magnitude;
    Shape shape = shape_;
    Strides strides = strides_;
    std::ptrdiff_t offset = static_cast<std::ptrdiff_t>(offset_);
    if (length > 0) {
      const std::size_t first = step > 0 ? start : stop - 1;
      offset += static_cast<std::ptrdiff_t>(first) * strides_[axis];
    }
    shape[axis] = length;
    strides[axis] = strides_[axis] * step;
    return NdArray(storage_, static_cast<std::size_t>(offset), std::move(shape),
                   std::move(strides));
  }
  NdArray reversed(std::size_t axis) const { return sliced(axis, 0, shape_.at(axis), -1); }
  // The sub-array at position i of an axis, without that axis.
  NdArray index_axis(std::size_t axis, std::size_t i) const {
    check_invariant(axis < ndim() && i < shape_[axis], "array axis index out of bounds");
    Shape shape = shape_;
    Strides strides = strides_;
    shape.erase(shape.begin() + static_cast<std::ptrdiff_t>(axis));
    strides.erase(strides.begin() + static_cast<std::ptrdiff_t>(axis));
    const std::ptrdiff_t offset =
        static_cast<std::ptrdiff_t>(offset_) + static_cast<std::ptrdiff_t>(i) * strides_[axis];
    return NdArray(storage_, static_cast<std::size_t>(offset), std::move(shape),
                   std::move(strides));
  }
  // Repeats the array to a larger shape by the usual rules (trailing axes aligned, axes of
  // length 1 stretched with stride 0); IncompatibleShapes when the shapes do not fit.
  std::expected<NdArray, ShapeError> broadcast_to(Shape shape) const {
    if (shape.size() < ndim())
      return std::unexpected(ShapeError{ShapeErrorKind::IncompatibleShapes});
    auto count = checked_element_count(shape);
    if (!count) return std::unexpected(count.error());
    Strides strides(shape.size(), 0);
    const std::size_t lead = shape.size() - ndim();
    for (std::size_t axis = 0; axis < ndim(); ++axis) {
      if (shape_[axis] == shape[lead + axis])
        strides[lead + axis] = strides_[axis];
      else if (shape_[axis] != 1)
        return std::unexpected(ShapeError{ShapeErrorKind::IncompatibleShapes});
    }
    return NdArray(storage_, offset_, std::move(shape), std::move(strides));
  }
  // The same elements under another shape; IncompatibleShapes when the element counts
  // differ, IncompatibleLayout when this array is not row-major contiguous.
  std::expected<NdArray, ShapeError> reshaped(Shape shape) const {
    auto count = checked_element_count(shape);
    if (!count) return std::unexpected(count.error());
    if (*count != count_) return std::unexpected(ShapeError{ShapeErrorKind::IncompatibleShapes});
    if (!is_row_major()) return std::unexpected(ShapeError{ShapeErrorKind::IncompatibleLayout});
    Strides strides = row_major_strides(shape);
    return NdArray(storage_, offset_, std::move(shape), std::move(strides));
  }

  // Same shape and equal elements in logical order.
  friend bool operator==(const NdArray& a, const NdArray& b) {
    if (a.shape_ != b.shape_) return false;
    auto it = b.begin();
    for (const T& element : a) {
      if (!(element == *it)) return false;
      ++it;
    }
    return true;
  }

  class const_iterator {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = T;
    using difference_type = std::ptrdiff_t;
    using pointer = const T*;
    using reference = const T&;

    const_iterator() = default;
    reference operator*() const { return base_[cursor_->offset()]; }
    pointer operator->() const { return &**this; }
    const_iterator& operator++() {
      cursor_->advance();
      if (cursor_->done()) cursor_.reset();
      return *this;
    }
    const_iterator operator++(int) {
      const_iterator before = *this;
      ++*this;
      return before;
    }
    // Iterators of one array compare equal at the same logical position.
    friend bool operator==(const const_iterator& a, const const_iterator& b) {
      if (!a.cursor_ || !b.cursor_) return !a.cursor_ && !b.cursor_;
      return a.base_ == b.base_ && a.cursor_->remaining() == b.cursor_->remaining();
    }

   private:
    friend class NdArray;
    explicit const_iterator(const NdArray* array) : base_(array->storage_->data()) {
      if (array->count_ > 0)
        cursor_.emplace(array->shape_, array->strides_, static_cast<std::ptrdiff_t>(array->offset_),
                        array->count_);
    }
    const T* base_ = nullptr;
    std::optional<StridedCursor> cursor_;  // empty at the end
  };

 private:
  NdArray(std::shared_ptr<std::vector<T>> storage, std::size_t offset, Shape shape, Strides strides)
      : storage_(std::move(storage)),
        offset_(offset),
        shape_(std::move(shape)),
        strides_(std::move(strides)),
        count_(*checked_element_count(shape_)) {}

  std::shared_ptr<std::vector<T>> storage_;
  std::size_t offset_;
  Shape shape_;
  Strides strides_;
  std::size_t count_;
};

// Stacks arrays of one shape along a new first axis (shape: count, then the common shape).
// Fails with UnsupportedOperation for no arrays, IncompatibleShapes for differing shapes and
// ArithmeticOverflow when the result's element count does not fit.
template <class T>
std::expected<NdArray<T>, ShapeError> stack(std::span<const NdArray<T>> arrays) {
  if (arrays.empty()) return std::unexpected(ShapeError{ShapeErrorKind::UnsupportedOperation});
  const Shape& common = arrays.front().shape();
  for (const NdArray<T>& a : arrays)
    if (a.shape() != common) return std::unexpected(ShapeError{ShapeErrorKind::IncompatibleShapes});
  Shape shape{arrays.size()};
  shape.insert(shape.end(), common.begin(), common.end());
  auto count = checked_element_count(shape);
  if (!count) return std::unexpected(count.error());
  std::vector<T> data;
  data.reserve(*count);
  for (const NdArray<T>& a : arrays) data.insert(data.end(), a.begin(), a.end());
  return NdArray<T>::from_shape_vec(std::move(shape), std::move(data));
}

}  // namespace bq::support
