// Debug forms of n-dimensional arrays: the elements in nested brackets (long axes elided
// in the compact form of arrays of 500 elements or more), then the shape, strides, layout
// and number of axes.
#pragma once

#include <cstddef>
#include <functional>
#include <span>

#include "support/debug_writer.h"
#include "support/ndarray.h"

namespace bq::support {

using ArrayElementWriter = std::function<void(DebugWriter&, std::span<const std::size_t> index)>;

// The nested-bracket text of the elements alone; `element` writes the element at an index.
void write_array_elements(DebugWriter& w, std::span<const std::size_t> shape,
                          const ArrayElementWriter& element);
// ", shape=[..], strides=[..], layout=.., dynamic ndim=k". The layout is "C" (row-major
// contiguous), "F" (column-major contiguous), "CF" (both) or "strided" (neither).
void write_array_layout(DebugWriter& w, std::span<const std::size_t> shape,
                        std::span<const std::ptrdiff_t> strides);
// A shape as a bracketed list: "[2, 3]".
void write_shape(DebugWriter& w, std::span<const std::size_t> shape);

template <class T>
void write_array_text(DebugWriter& w, const NdArray<T>& array) {
  write_array_elements(w, array.shape(), [&](DebugWriter& w, std::span<const std::size_t> index) {
    w.value(array.at(index));
  });
}

template <class T>
void debug_fmt(DebugWriter& w, const NdArray<T>& array) {
  write_array_text(w, array);
  write_array_layout(w, array.shape(), array.strides());
}

}  // namespace bq::support
