/*
 * Renders an array as nested brackets by recursing over its axes, one depth per axis, and hands a
 * shared index vector to the element callback once the axes run out. Shapes with a zero-length
 * axis are answered before the recursion starts, so the recursive writer can count on non-zero
 * lengths. The layout text is separate and is worked out from shape and strides alone.
 */
#include "support/ndarray_debug.h"

#include <string>
#include <vector>

namespace bq::support {
namespace {

constexpr std::size_t kElideFrom = 500;  // element count from which long axes are elided

class ArrayTextWriter {
 public:
  ArrayTextWriter(DebugWriter& w, std::span<const std::size_t> shape,
                  const ArrayElementWriter& element)
      : w_(w), shape_(shape), element_(element), index_(shape.size(), 0) {
    std::size_t count = 1;  // saturates at the threshold; no axis has length 0 here
    for (std::size_t length : shape)
      if (count < kElideFrom) count *= length;
    // The alternate form of the writer turns elision off whatever the count.
    elide_ = count >= kElideFrom && !w.alternate();
  }

  void write(std::size_t depth) {
    const std::size_t axes_left = shape_.size() - depth;
    if (axes_left == 0) {
      // Reached at once for an array without axes, which therefore prints its one element without
      // brackets.
      element_(w_, index_);
      return;
    }
    const std::size_t length = shape_[depth];
    // Outer axes break the line, add axes_left - 2 blank lines and indent past the brackets
    // already open. For shape {2, 2, 2}, depth 0 gives one blank line and one space, depth 1 no
    // blank line and two spaces.
    const std::string separator =
        axes_left == 1 ? ", "
                       : ",\n" + std::string(axes_left - 2, '\n') + std::string(depth + 1, ' ');
    const std::size_t limit = axis_limit(depth);
    w_.write("[");
    const auto item = [&](std::size_t i) {
      index_[depth] = i;
      write(depth + 1);
    };
    // With limit 11, a length of 11 prints in full, while 600 prints items 0 to 4, "..." and 595
    // to 599.
    if (elide_ && length > limit) {
      const std::size_t half = limit / 2;
      for (std::size_t i = 0; i < half; ++i) {
        if (i > 0) w_.write(separator);
        item(i);
      }
      w_.write(separator);
      w_.write("...");
      for (std::size_t i = length - half; i < length; ++i) {
        w_.write(separator);
        item(i);
      }
    } else {
      for (std::size_t i = 0; i < length; ++i) {
        if (i > 0) w_.write(separator);
        item(i);
      }
    }
    index_[depth] = 0;
    w_.write("]");
  }

 private:
  // 11 for the last two axes of the whole array, 6 for the others.
  std::size_t axis_limit(std::size_t axis) const { return shape_.size() - 1 - axis < 2 ? 11 : 6; }

  DebugWriter& w_;
  std::span<const std::size_t> shape_;
  const ArrayElementWriter& element_;
  std::vector<std::size_t> index_;
  bool elide_;
};

}  // namespace

void write_array_elements(DebugWriter& w, std::span<const std::size_t> shape,
                          const ArrayElementWriter& element) {
  for (std::size_t length : shape) {
    if (length == 0) {  // no elements: one bracket pair per axis
      // Shape {2, 0, 3} gives "[[[]]]".
      w.write(std::string(shape.size(), '['));
      w.write(std::string(shape.size(), ']'));
      return;
    }
  }
  ArrayTextWriter(w, shape, element).write(0);
}

void write_shape(DebugWriter& w, std::span<const std::size_t> shape) {
  w.write("[");
  for (std::size_t i = 0; i < shape.size(); ++i) {
    if (i > 0) w.write(", ");
    w.write_uint(shape[i]);
  }
  w.write("]");
}

void write_array_layout(DebugWriter& w, std::span<const std::size_t> shape,
                        std::span<const std::ptrdiff_t> strides) {
  w.write(", shape=");
  write_shape(w, shape);
  w.write(", strides=[");
  for (std::size_t i = 0; i < strides.size(); ++i) {
    if (i > 0) w.write(", ");
    w.write_int(strides[i]);
  }
  w.write("], layout=");
  const bool c = is_row_major_contiguous(shape, strides);
  const bool f = is_column_major_contiguous(shape, strides);
  // Shape {2, 3} with strides {3, 1} is "C", with {1, 2} "F"; a one-axis array of stride 1 is
  // "CF".
  w.write(c && f ? "CF" : c ? "C" : f ? "F" : "strided");
  w.write(", dynamic ndim=");
  w.write_uint(shape.size());
}

}  // namespace bq::support
