/*
 * Reads a Python object as an integer first, then as text, and otherwise raises an error naming
 * its type. Each failed attempt's error is cleared before the next.
 */
#include "python_runtime/subscript_item.h"

#include <string>
#include <utility>

#include "binding/extract.h"
#include "diagnostics/records/argument_error.h"
#include "python_runtime/diagnostics/raise.h"

namespace bq::python {

std::optional<containers::SubscriptItem> extract_subscript_item(PyObject* object) {
  const long long integer = PyLong_AsLongLong(object);
  // -1 is also a valid value, so only a pending error marks failure: the key -1 gives integer(-1).
  if (!(integer == -1 && PyErr_Occurred())) return containers::SubscriptItem::integer(integer);
  PyErr_Clear();
  if (PyUnicode_Check(object)) {
    std::optional<std::string> text = binding::extract_text(object);
    if (text) return containers::SubscriptItem::string(std::move(*text));
    PyErr_Clear();
  }
  std::optional<std::string> type_name = binding::type_name_text(object);
  if (!type_name) return std::nullopt;
  raise_argument_error(
      {diagnostics::ArgumentErrorMessage::InvalidDictKeyValue{std::move(*type_name)}});
  return std::nullopt;
}

}  // namespace bq::python
