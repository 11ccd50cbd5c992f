#include "python/compiler/subscripts_to_python.h"

#include <type_traits>
#include <variant>

#include "binding/ref.h"
#include "containers/jagged_whole.h"

namespace bq::python {

namespace {

using binding::Ref;
using compiler::SubscriptItem;

template <class T, class Convert>
PyObject* tuple_of(const std::vector<T>& items, const Convert& convert) {
  Ref tuple = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
  if (!tuple) return nullptr;
  for (std::size_t k = 0; k < items.size(); ++k) {
    PyObject* item = convert(items[k]);
    if (item == nullptr) return nullptr;
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(k), item);
  }
  return tuple.release();
}

PyObject* item_to_python(const SubscriptItem& item);

PyObject* nested_to_python(const containers::NestedVec<SubscriptItem>& tree) {
  if (tree.is_element()) return item_to_python(tree.element());
  return tuple_of(tree.children(), nested_to_python);
}

// Rows of a row-major element list, axis by axis.
PyObject* array_to_python(const std::vector<SubscriptItem>& elements, const containers::Dims& shape,
                          std::size_t axis, std::size_t& next) {
  if (axis == shape.size()) return item_to_python(elements[next++]);
  Ref tuple = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(shape[axis])));
  if (!tuple) return nullptr;
  for (std::size_t k = 0; k < shape[axis]; ++k) {
    PyObject* row = array_to_python(elements, shape, axis + 1, next);
    if (row == nullptr) return nullptr;
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(k), row);
  }
  return tuple.release();
}

PyObject* item_to_python(const SubscriptItem& item) {
  return std::visit(
      [](const auto& v) -> PyObject* {
        using K = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<K, SubscriptItem::Constant>) {
          return v.value.is_integer() ? PyLong_FromLongLong(v.value.as_integer())
                                      : PyFloat_FromDouble(v.value.as_float());
        } else if constexpr (std::is_same_v<K, SubscriptItem::String>) {
          return PyUnicode_FromStringAndSize(v.text.data(), static_cast<Py_ssize_t>(v.text.size()));
        } else if constexpr (std::is_same_v<K, SubscriptItem::Bool>) {
          return PyBool_FromLong(v.value);
        } else if constexpr (std::is_same_v<K, SubscriptItem::Tuple>) {
          return tuple_of(v.items, item_to_python);
        } else if constexpr (std::is_same_v<K, SubscriptItem::Tensor>) {
          const std::vector<SubscriptItem> elements = v.array.to_vec();
          std::size_t next = 0;
          return array_to_python(elements, v.array.shape(), 0, next);
        } else {
          return nested_to_python(containers::delayed_jagged_to_nested_vec(v.array));
        }
      },
      item.value);
}

PyObject* key_to_python(const containers::SubscriptItem& key) {
  if (key.is_integer()) return PyLong_FromLongLong(key.as_integer());
  const std::string& text = key.as_string();
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

}  // namespace

PyObject* constraint_subscript_to_python(const compiler::ConstraintSubscript& subscript) {
  return tuple_of(subscript, item_to_python);
}

PyObject* subscript_keys_to_python(const std::vector<containers::SubscriptItem>& keys) {
  return tuple_of(keys, key_to_python);
}

}  // namespace bq::python
