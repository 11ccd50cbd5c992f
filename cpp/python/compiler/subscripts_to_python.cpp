/*
 * Turns subscripts into Python tuples: both entry points give `tuple_of` their item converter, and
 * it owns the tuple until all slots are filled.
 */
#include "python/compiler/subscripts_to_python.h"

#include "binding/ref.h"
#include "python_runtime/instance_data/to_python.h"

namespace bq::python {

namespace {

using binding::Ref;

template <class T, class Convert>
PyObject* tuple_of(const std::vector<T>& items, const Convert& convert) {
  Ref tuple = Ref::steal(PyTuple_New(static_cast<Py_ssize_t>(items.size())));
  if (!tuple) return nullptr;
  for (std::size_t k = 0; k < items.size(); ++k) {
    Ref item = convert(items[k]);
    if (!item) return nullptr;
    // The macro takes over the item's reference, hence `release`. If a later item fails, dropping
    // the tuple also frees the items already stored.
    PyTuple_SET_ITEM(tuple.get(), static_cast<Py_ssize_t>(k), item.release());
  }
  return tuple.release();
}

Ref key_to_python(const containers::SubscriptItem& key) {
  if (key.is_integer()) return Ref::steal(PyLong_FromLongLong(key.as_integer()));
  const std::string& text = key.as_string();
  // The explicit length keeps embedded NUL characters; text that is not valid UTF-8 gives null.
  return Ref::steal(PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size())));
}

}  // namespace

PyObject* constraint_subscript_to_python(const compiler::ConstraintSubscript& subscript) {
  return tuple_of(subscript, index_value_to_python);
}

PyObject* subscript_keys_to_python(const std::vector<containers::SubscriptItem>& keys) {
  return tuple_of(keys, key_to_python);
}

}  // namespace bq::python
