/*
 * Does the arithmetic on shapes and strides that needs no element type, with strides counted in
 * elements. Failures come back as a ShapeError inside std::expected instead of being thrown.
 * Stride building multiplies without a check, so a shape should pass checked_element_count first,
 * which bounds the same product. The contiguity tests, the offset range and the cursor take one
 * stride per axis and do not compare the two lengths.
 */
#include "support/ndarray_shape.h"

#include <limits>

namespace bq::support {

std::string_view shape_error_kind_name(ShapeErrorKind kind) {
  switch (kind) {
    case ShapeErrorKind::IncompatibleShapes:
      return "IncompatibleShapes";
    case ShapeErrorKind::IncompatibleLayout:
      return "IncompatibleLayout";
    case ShapeErrorKind::ShapeTooLarge:
      return "ShapeTooLarge";
    case ShapeErrorKind::IndexOutOfBounds:
      return "IndexOutOfBounds";
    case ShapeErrorKind::UnsupportedOperation:
      return "UnsupportedOperation";
    case ShapeErrorKind::ArithmeticOverflow:
      return "ArithmeticOverflow";
  }
  return "Unknown";
}

std::string_view shape_error_description(ShapeErrorKind kind) {
  switch (kind) {
    case ShapeErrorKind::IncompatibleShapes:
      return "incompatible shapes";
    case ShapeErrorKind::IncompatibleLayout:
      return "incompatible memory layout";
    case ShapeErrorKind::ShapeTooLarge:
      return "the shape does not fit in type limits";
    case ShapeErrorKind::IndexOutOfBounds:
      return "out of bounds indexing";
    case ShapeErrorKind::UnsupportedOperation:
      return "unsupported operation";
    case ShapeErrorKind::ArithmeticOverflow:
      return "arithmetic overflow";
  }
  return "unknown shape error";
}

std::string shape_error_display(const ShapeError& error) {
  std::string text = "ShapeError/";
  text += shape_error_kind_name(error.kind);
  text += ": ";
  text += shape_error_description(error.kind);
  return text;
}

std::expected<std::size_t, ShapeError> checked_element_count(std::span<const std::size_t> shape) {
  constexpr std::size_t limit =
      static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max());
  std::size_t nonzero_product = 1;
  bool has_zero = false;
  for (std::size_t length : shape) {
    // A zero does not end the loop: {0, 2^40, 2^40} still fails on a 64-bit target, because
    // row_major_strides multiplies the non-zero lengths even when the array is empty.
    if (length == 0) {
      has_zero = true;
      continue;
    }
    // Dividing the limit tests the product before it is formed, so the multiplication below cannot
    // wrap.
    if (nonzero_product > limit / length)
      return std::unexpected(ShapeError{ShapeErrorKind::ArithmeticOverflow});
    nonzero_product *= length;
  }
  return has_zero ? 0 : nonzero_product;
}

// The last axis gets stride 1 and earlier ones the product of the lengths after them: {2, 3, 4}
// gives {12, 4, 1}. A zero length counts as 1, so {2, 0, 4} gives {4, 4, 1}.
Strides row_major_strides(std::span<const std::size_t> shape) {
  Strides strides(shape.size());
  std::ptrdiff_t step = 1;
  for (std::size_t axis = shape.size(); axis-- > 0;) {
    strides[axis] = step;
    step *= static_cast<std::ptrdiff_t>(shape[axis] == 0 ? 1 : shape[axis]);
  }
  return strides;
}

namespace {

bool has_no_elements(std::span<const std::size_t> shape) {
  for (std::size_t length : shape)
    if (length == 0) return true;
  return false;
}

}  // namespace

bool is_row_major_contiguous(std::span<const std::size_t> shape,
                             std::span<const std::ptrdiff_t> strides) {
  if (has_no_elements(shape)) return true;
  std::ptrdiff_t expected = 1;
  for (std::size_t axis = shape.size(); axis-- > 0;) {
    // An axis of length 1 is never stepped along, so shape {3, 1, 4} with strides {4, 99, 1} still
    // passes.
    if (shape[axis] == 1) continue;
    if (strides[axis] != expected) return false;
    expected *= static_cast<std::ptrdiff_t>(shape[axis]);
  }
  return true;
}

// The same test run from the first axis: {2, 3} needs strides {1, 2}. A negative stride on an axis
// longer than 1 fails, as the expected step is positive.
bool is_column_major_contiguous(std::span<const std::size_t> shape,
                                std::span<const std::ptrdiff_t> strides) {
  if (has_no_elements(shape)) return true;
  std::ptrdiff_t expected = 1;
  for (std::size_t axis = 0; axis < shape.size(); ++axis) {
    if (shape[axis] == 1) continue;
    if (strides[axis] != expected) return false;
    expected *= static_cast<std::ptrdiff_t>(shape[axis]);
  }
  return true;
}

std::expected<OffsetRange, ShapeError> reached_offsets(std::ptrdiff_t offset,
                                                       std::span<const std::size_t> shape,
                                                       std::span<const std::ptrdiff_t> strides) {
  OffsetRange range{offset, offset};
  for (std::size_t axis = 0; axis < shape.size(); ++axis) {
    std::ptrdiff_t extent;
    // The length is compared before the cast, which could otherwise turn a huge value negative.
    if (shape[axis] - 1 > static_cast<std::size_t>(std::numeric_limits<std::ptrdiff_t>::max()) ||
        __builtin_mul_overflow(static_cast<std::ptrdiff_t>(shape[axis] - 1), strides[axis],
                               &extent))
      return std::unexpected(ShapeError{ShapeErrorKind::ShapeTooLarge});
    // The sign of the stride decides which end moves, so low <= offset <= high holds throughout.
    // Offset 10, shape {3, 4} and strides {-4, 1} give extents -8 and 3, hence the range 2 to 13.
    std::ptrdiff_t& end = extent < 0 ? range.low : range.high;
    if (__builtin_add_overflow(end, extent, &end))
      return std::unexpected(ShapeError{ShapeErrorKind::ShapeTooLarge});
  }
  return range;
}

// Shape and strides are kept as spans, so their storage must outlive the cursor. The count is
// taken as given and must equal the number of elements in the shape; 0 makes the cursor done from
// the start.
StridedCursor::StridedCursor(std::span<const std::size_t> shape,
                             std::span<const std::ptrdiff_t> strides, std::ptrdiff_t offset,
                             std::size_t count)
    : shape_(shape),
      strides_(strides),
      index_(shape.size(), 0),
      offset_(offset),
      remaining_(count) {}

void StridedCursor::advance() {
  // Must not be called once done, since the unsigned count would wrap. The final step leaves index
  // and offset on the last element instead of carrying back to the first.
  if (--remaining_ == 0) return;
  for (std::size_t axis = shape_.size(); axis-- > 0;) {
    offset_ += strides_[axis];
    if (++index_[axis] < shape_[axis]) return;
    // A full axis is rewound and the carry goes to the axis before it. With shape {2, 3}, strides
    // {3, 1} and offset 0, the step from {0, 2} goes 2, 3, back to 0, then 3 at {1, 0}.
    offset_ -= strides_[axis] * static_cast<std::ptrdiff_t>(shape_[axis]);
    index_[axis] = 0;
  }
}

}  // namespace bq::support
