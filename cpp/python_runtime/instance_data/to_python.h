// Converted instance data and subscript values back to Python objects: numbers as `int` or
// `float`, labels as `int` or `str`, tuple elements as lists, arrays as NumPy arrays, jagged
// arrays as nested lists, dictionaries as dicts. Each returns a new reference, or nothing with
// the Python error set (what was built is released); a long conversion stops when a signal
// handler raises (Ctrl-C). Call with the interpreter lock held.
#pragma once

#include <Python.h>

#include <cstdint>

#include "binding/ref.h"
#include "containers/nested_vec.h"
#include "containers/subscript_value.h"
#include "model/instance_data/placeholder_value.h"
#include "support/internal_error.h"

namespace bq::python {

binding::Ref element_value_to_python(const model::ElementValue& element);

// Arrays become NumPy arrays of Python objects of the same shape.
binding::Ref placeholder_value_to_python(const model::PlaceholderValue& value);

// Numbers, texts, booleans; lists as tuples; arrays as NumPy arrays (64-bit integers when every
// element is an integer, 64-bit floats when every element is a number, objects otherwise);
// jagged arrays as nested lists.
binding::Ref index_value_to_python(const containers::SubscriptValue& value);

// A conversion of millions of objects answers Ctrl-C: the interpreter runs its signal
// handlers once every few thousand objects made, and a handler that raises (KeyboardInterrupt)
// ends the conversion with its exception set.
class SignalPoll {
 public:
  // False, with the handler's exception set, when the conversion is to stop.
  bool go_on() {
    if (--left_ != 0) [[likely]]
      return true;
    left_ = kStride;
    return PyErr_CheckSignals() == 0;
  }

 private:
  static constexpr std::uint32_t kStride = 4096;
  std::uint32_t left_ = kStride;
};

namespace detail {
template <class T, class Leaf>
binding::Ref jagged_node_to_python(const containers::NestedVec<T>& node, std::uint64_t depth,
                                   const Leaf& leaf, SignalPoll& poll) {
  if (!poll.go_on()) return {};
  if (depth == 0) {
    support::check_invariant(node.is_element(), "a jagged array has a list where a leaf belongs");
    return leaf(node.element());
  }
  support::check_invariant(!node.is_element(), "a jagged array has a leaf where a list belongs");
  const auto& children = node.children();
  binding::Ref list = binding::Ref::steal(PyList_New(static_cast<Py_ssize_t>(children.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < children.size(); ++i) {
    binding::Ref item = jagged_node_to_python(children[i], depth - 1, leaf, poll);
    if (!item) return {};
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}
}  // namespace detail

// One Python list per level (`dim` levels), leaves by `leaf(const T&) -> binding::Ref`; a
// depth-0 array is its leaf alone. A tree that does not have `dim` levels is an internal error.
// Polls for signals as it goes.
template <class T, class Leaf>
binding::Ref jagged_array_to_python(const containers::JaggedArray<T>& jagged, const Leaf& leaf) {
  SignalPoll poll;
  return detail::jagged_node_to_python(jagged.data, jagged.dim, leaf, poll);
}

}  // namespace bq::python
