// Shapes, strides and shape errors of the n-dimensional array (ndarray.h); the parts that
// do not depend on the element type.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace bq::support {

using Shape = std::vector<std::size_t>;
using Strides = std::vector<std::ptrdiff_t>;

// The six kinds of shape failure, plain data.
enum class ShapeErrorKind : std::uint8_t {
  IncompatibleShapes,    // "incompatible shapes"
  IncompatibleLayout,    // "incompatible memory layout"
  ShapeTooLarge,         // "the shape does not fit in type limits"
  IndexOutOfBounds,      // "out of bounds indexing"
  UnsupportedOperation,  // "unsupported operation"
  ArithmeticOverflow,    // "arithmetic overflow"
};

struct ShapeError {
  ShapeErrorKind kind;
  friend bool operator==(const ShapeError&, const ShapeError&) = default;
};

std::string_view shape_error_kind_name(ShapeErrorKind kind);
std::string_view shape_error_description(ShapeErrorKind kind);
// "ShapeError/" + kind name + ": " + description.
std::string shape_error_display(const ShapeError& error);

// The element count (1 for no axes). Fails with ArithmeticOverflow when the product of the
// non-zero axis lengths does not fit the signed size range.
std::expected<std::size_t, ShapeError> checked_element_count(std::span<const std::size_t> shape);

Strides row_major_strides(std::span<const std::size_t> shape);
// Contiguous in row-major (C) or column-major (Fortran) order; axes of length 1 may have any
// stride, and an array without elements is contiguous both ways.
bool is_row_major_contiguous(std::span<const std::size_t> shape,
                             std::span<const std::ptrdiff_t> strides);
bool is_column_major_contiguous(std::span<const std::size_t> shape,
                                std::span<const std::ptrdiff_t> strides);

// The lowest and highest storage offsets an array reaches from `offset`, or ShapeTooLarge
// when they overflow. Precondition: no axis has length 0.
struct OffsetRange {
  std::ptrdiff_t low;
  std::ptrdiff_t high;
};
std::expected<OffsetRange, ShapeError> reached_offsets(std::ptrdiff_t offset,
                                                       std::span<const std::size_t> shape,
                                                       std::span<const std::ptrdiff_t> strides);

// Walks the indices of a shape in row-major order, tracking the storage offset.
class StridedCursor {
 public:
  StridedCursor(std::span<const std::size_t> shape, std::span<const std::ptrdiff_t> strides,
                std::ptrdiff_t offset, std::size_t count);
  bool done() const { return remaining_ == 0; }
  std::size_t remaining() const { return remaining_; }
  std::ptrdiff_t offset() const { return offset_; }
  std::span<const std::size_t> index() const { return index_; }
  void advance();

 private:
  std::span<const std::size_t> shape_;
  std::span<const std::ptrdiff_t> strides_;
  std::vector<std::size_t> index_;
  std::ptrdiff_t offset_;
  std::size_t remaining_;
};

}  // namespace bq::support
