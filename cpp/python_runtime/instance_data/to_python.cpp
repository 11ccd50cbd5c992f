/*
 * Turns converted instance data and subscript values into Python objects by visiting the variant
 * each value holds. Scalars and labels are the leaves; lists, tuples, dictionaries and arrays are
 * built around them, recursively where values nest. Every builder follows one failure rule: an
 * empty Ref means a Python exception is set, so callers return at once and the Refs in scope
 * release what was built. The array and dictionary loops also ask a SignalPoll before each
 * element, so an interrupt leaves by the same path as a failed allocation.
 */
#include "python_runtime/instance_data/to_python.h"

#include <type_traits>
#include <variant>
#include <vector>

#include "containers/jagged_whole.h"
#include "python_runtime/instance_data/numpy_arrays.h"

namespace bq::python {
namespace {

using binding::Ref;

Ref number_to_python(numbers::Number n) {
  if (n.is_integer()) return Ref::steal(PyLong_FromLongLong(n.as_integer()));
  return Ref::steal(PyFloat_FromDouble(n.as_float()));
}

Ref key_element_to_python(const model::DictKeyElement& element) {
  if (element.is_integer()) return Ref::steal(PyLong_FromLongLong(element.as_integer()));
  const std::string& text = element.as_string();
  // The length is passed explicitly, so a label with an embedded NUL keeps its full text. Bytes
  // that are not valid UTF-8 give an empty Ref with UnicodeDecodeError set.
  return Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

// A primitive key becomes a bare `int` or `str`, any other key a tuple, which Python can hash as a
// list could not be: elements 1 and "a" give `(1, "a")`.
Ref dict_key_to_python(const model::DictKey& key) {
  if (key.is_prim()) return key_element_to_python(key.element());
  const auto& elements = key.elements();
  Ref tuple = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(elements.size())));
  if (!tuple) return {};
  for (std::size_t i = 0; i < elements.size(); ++i) {
    Ref item = key_element_to_python(elements[i]);
    if (!item) return {};
    // The macro takes over the reference, hence `release()`. If a later element fails, the tuple
    // is freed with its remaining slots still null, which its deallocator accepts.
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return tuple;
}

// Fills a new object array with the converted elements of `elements` (a range in row-major
// order, as many as the shape holds).
template <class Elements, class Convert>
Ref object_array_to_python(std::span<const std::size_t> shape, const Elements& elements,
                           const Convert& convert) {
  auto array = new_object_array(shape);
  if (!array) return {};
  SignalPoll poll;
  std::size_t i = 0;
  for (const auto& element : elements) {
    // A stop by signal and a failed conversion both yield an empty Ref with the exception set, so
    // one test serves both.
    Ref item = poll.go_on() ? convert(element) : Ref();
    if (!item) return {};
    // The slot now owns the reference; `i` advances with the range, so the elements must come in
    // the order of the slots.
    array->slots[i++] = item.release();
  }
  return std::move(array->array);
}

// A compact array as the object array its elements would give.
Ref numbers_to_python(const model::NumberArray& numbers) {
  auto array = new_object_array(numbers.shape());
  if (!array) return {};
  SignalPoll poll;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    Ref item = poll.go_on() ? number_to_python(numbers.at_offset(i)) : Ref();
    if (!item) return {};
    array->slots[i] = item.release();
  }
  return std::move(array->array);
}

// An array of more axes than NumPy holds fails as NumPy refuses it (ValueError), as the
// placeholder values that go to NumPy do.
Ref tensor_to_python(const containers::DelayedArray<containers::SubscriptValue>& tensor) {
  const std::vector<containers::SubscriptValue> elements = tensor.to_vec();
  // Both flags start true and are only ever cleared, so a tensor with no elements keeps them and
  // becomes an int64 array.
  bool integers = true, numbers = true;
  for (const auto& e : elements) {
    const auto* constant = std::get_if<containers::SubscriptValue::Constant>(&e.value);
    if (constant == nullptr) {
      // One element that is not a number rules out both numeric arrays, so the rest need no look.
      numbers = integers = false;
      break;
    }
    integers = integers && constant->value.is_integer();
  }
  // Integers are tested first because an all-integer tensor satisfies `numbers` too. Constants 1
  // and 2.5 clear only `integers` and give the float64 array 1.0, 2.5.
  if (integers) {
    std::vector<std::int64_t> values;
    values.reserve(elements.size());
    for (const auto& e : elements)
      values.push_back(std::get<containers::SubscriptValue::Constant>(e.value).value.as_integer());
    return new_int64_array(tensor.shape(), values);
  }
  if (numbers) {
    std::vector<double> values;
    values.reserve(elements.size());
    for (const auto& e : elements)
      values.push_back(std::get<containers::SubscriptValue::Constant>(e.value).value.to_f64());
    return new_float64_array(tensor.shape(), values);
  }
  // Here each element keeps its own Python type: 1 and "a" stay an `int` and a `str`. The
  // converter is the one that called this function, so elements may themselves be tuples or
  // arrays.
  return object_array_to_python(tensor.shape(), elements, index_value_to_python);
}

}  // namespace

Ref element_value_to_python(const model::ElementValue& element) {
  return std::visit(
      [](const auto& v) -> Ref {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, numbers::Number>) {
          return number_to_python(v);
        } else if constexpr (std::is_same_v<V, model::DictKeyElement>) {
          return key_element_to_python(v);
        } else {
          Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(v.items.size())));
          if (!list) return {};
          for (std::size_t i = 0; i < v.items.size(); ++i) {
            // Items may be lists themselves, so the recursion goes as deep as the value nests.
            Ref item = element_value_to_python(v.items[i]);
            if (!item) return {};
            PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
          }
          return list;
        }
      },
      element.node);
}

namespace {

Ref dict_value_to_python(const model::DictValueMap& entries) {
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return {};
  SignalPoll poll;
  for (const auto& [key, element] : entries) {
    if (!poll.go_on()) return {};
    Ref k = dict_key_to_python(key);
    if (!k) return {};
    Ref item = element_value_to_python(element);
    // Unlike the tuple and list macros, `PyDict_SetItem` takes references of its own, so `k` and
    // `item` are not released into it and drop theirs at the end of each pass.
    if (!item || PyDict_SetItem(dict.get(), k.get(), item.get()) < 0) return {};
  }
  return dict;
}

}  // namespace

Ref placeholder_value_to_python(const model::PlaceholderValue& value) {
  return std::visit(
      [](const auto& v) -> Ref {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, model::PlaceholderValue::Scalar>) {
          return element_value_to_python(v.element);
        } else if constexpr (std::is_same_v<V, model::PlaceholderValue::Array>) {
          return object_array_to_python(v.array.shape(), v.array, element_value_to_python);
        } else if constexpr (std::is_same_v<V, model::PlaceholderValue::Numbers>) {
          return numbers_to_python(v.array);
        } else if constexpr (std::is_same_v<V, model::PlaceholderValue::JaggedArray>) {
          return jagged_array_to_python(*v.jagged, element_value_to_python);
        } else if constexpr (std::is_same_v<V, model::PlaceholderValue::LabelNumbers>) {
          // The compact form is first expanded to ordinary entries, so both dictionary forms share
          // one conversion.
          return dict_value_to_python(model::label_numbers_entries(v));
        } else {
          return dict_value_to_python(*v.entries);
        }
      },
      value.node);
}

Ref index_value_to_python(const containers::SubscriptValue& value) {
  using SV = containers::SubscriptValue;
  return std::visit(
      [](const auto& v) -> Ref {
        using V = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<V, SV::Constant>) {
          return number_to_python(v.value);
        } else if constexpr (std::is_same_v<V, SV::String>) {
          return Ref::steal(
              PyUnicode_FromStringAndSize(v.text.data(), static_cast<Py_ssize_t>(v.text.size())));
        } else if constexpr (std::is_same_v<V, SV::Bool>) {
          // `Py_True` and `Py_False` are shared objects that this code holds no reference to;
          // stealing one would drop a count it never took.
          return Ref::new_ref(v.value ? Py_True : Py_False);
        } else if constexpr (std::is_same_v<V, SV::Tuple>) {
          Ref tuple = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(v.items.size())));
          if (!tuple) return {};
          for (std::size_t i = 0; i < v.items.size(); ++i) {
            Ref item = index_value_to_python(v.items[i]);
            if (!item) return {};
            PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(i), item.release());
          }
          return tuple;
        } else if constexpr (std::is_same_v<V, SV::Tensor>) {
          return tensor_to_python(v.array);
        } else {
          // The array is materialized in full before the first Python list is made, and the result
          // lives until the call returns, long enough for the conversion to read it by reference.
          return jagged_array_to_python(containers::materialize_jagged(v.array),
                                        index_value_to_python);
        }
      },
      value.value);
}

}  // namespace bq::python
