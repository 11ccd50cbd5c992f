// Text forms of delayed arrays and dictionary values: the array is materialised from its
// producer (every element computed once, the array left unchanged) and laid out by the
// n-dimensional array text of the support library; elements are written by the caller.
#pragma once

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "containers/delayed_array.h"
#include "containers/subscript.h"
#include "support/debug_writer.h"
#include "support/ndarray_debug.h"

namespace bq::containers {

// The elements in nested brackets (long axes elided in the compact form of arrays of 500
// elements or more); `write_element(w, element)`.
template <class T, class WriteElement>
void write_delayed_array_elements(support::DebugWriter& w, const DelayedArray<T>& array,
                                  const WriteElement& write_element) {
  const std::vector<T> elements = array.to_vec();
  const Dims& shape = array.shape();
  support::write_array_elements(w, shape,
                                [&](support::DebugWriter& w, std::span<const std::size_t> index) {
                                  std::size_t flat = 0;
                                  for (std::size_t axis = 0; axis < index.size(); ++axis)
                                    flat = flat * shape[axis] + index[axis];
                                  write_element(w, elements[flat]);
                                });
}

// "DelayedArray(shape=[..], <elements>)".
template <class T, class WriteElement>
void write_delayed_array(support::DebugWriter& w, const DelayedArray<T>& array,
                         const WriteElement& write_element) {
  w.write("DelayedArray(shape=");
  support::write_shape(w, array.shape());
  w.write(", ");
  write_delayed_array_elements(w, array, write_element);
  w.write(")");
}

// "{key: value, ...}" over materialised entries: each key in its debug form, each value by
// `write_value(w, value)`; "{}" when empty.
template <class Entries, class WriteValue>
void fmt_dict_value(support::DebugWriter& w, const Entries& entries,
                    const WriteValue& write_value) {
  w.write("{");
  bool first = true;
  for (const auto& [key, value] : entries) {
    if (!first) w.write(", ");
    first = false;
    w.value(key);
    w.write(": ");
    write_value(w, value);
  }
  w.write("}");
}

}  // namespace bq::containers
