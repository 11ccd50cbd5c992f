/*
 * Reads one Python object as text, an integer, a number, a label or a list of owned references.
 * Each reader tries the conversions that may apply in a fixed order, and a step that fails clears
 * the Python error before the next one runs, so none is left pending. When nothing applies, the
 * result is a mismatch that names the object's type and the wanted form. The order matters most
 * for numbers, where arrays have to be sorted out before the general protocols see them.
 */
#include "python_runtime/instance_data/python_reads.h"

#include <cmath>

#include "python_runtime/instance_data/numpy_arrays.h"
#include "support/debug_containers.h"
#include "support/debug_writer.h"

namespace bq::python {
namespace {

using binding::Ref;

std::optional<std::int64_t> index_as_i64(PyObject* object) {
  // Floats and strings have no index protocol and leave here, without the cost of raising and
  // clearing an exception.
  if (!PyLong_Check(object) && !PyIndex_Check(object)) return std::nullopt;
  Ref index = Ref::steal(PyNumber_Index(object));
  if (!index) {
    PyErr_Clear();
    return std::nullopt;
  }
  int overflow = 0;
  const long long value = PyLong_AsLongLongAndOverflow(index.get(), &overflow);
  // Overflow is reported through the flag, with no exception. A result of -1 can be a real value
  // or an error, which only the pending exception tells apart.
  if (overflow != 0 || (value == -1 && PyErr_Occurred())) {
    PyErr_Clear();
    return std::nullopt;
  }
  return static_cast<std::int64_t>(value);
}

}  // namespace

std::optional<std::string> python_text(PyObject* object) {
  if (!PyUnicode_Check(object)) return std::nullopt;
  Py_ssize_t size = 0;
  const char* text = PyUnicode_AsUTF8AndSize(object, &size);
  // A lone surrogate has no UTF-8 form and makes the encoding fail.
  if (text == nullptr) {
    PyErr_Clear();
    return std::nullopt;
  }
  // The explicit size keeps NUL characters inside the text.
  return std::string(text, static_cast<std::size_t>(size));
}

std::string python_type_text(PyObject* object) {
  // A metaclass can define its own __str__, so this may run Python code and fail; the name stored
  // in the type then serves instead.
  Ref text = Ref::steal(PyObject_Str(reinterpret_cast<PyObject*>(Py_TYPE(object))));
  if (text) {
    if (auto utf8 = python_text(text.get())) return *utf8;
  } else {
    PyErr_Clear();
  }
  return std::string("<class '") + Py_TYPE(object)->tp_name + "'>";
}

ast::ConversionError python_object_mismatch(PyObject* object, std::string to) {
  return ast::ConversionError::CouldNotConvertValue{
      "Python object of type " + python_type_text(object), std::move(to)};
}

model::SourceRead<numbers::Number> read_python_number(PyObject* object) {
  // The common cases first, as the general steps would read them.
  if (PyFloat_CheckExact(object)) {
    auto checked = ast::checked_model_number(PyFloat_AS_DOUBLE(object));
    if (!checked) return std::unexpected(std::move(checked.error()));
    return numbers::Number::floating(*checked);
  }
  if (PyLong_CheckExact(object)) {
    int overflow = 0;
    const long long value = PyLong_AsLongLongAndOverflow(object, &overflow);
    // A larger integer falls through to the general steps: 2**63 does not fit the index read
    // either and becomes the float 9223372036854775808.0, while 10**400 is too large for a float
    // and ends as a mismatch.
    if (overflow == 0) return numbers::Number::integer(static_cast<std::int64_t>(value));
  }
  if (auto view = numpy_array_view(object)) {
    // Arrays with axes are refused here because NumPy may let one with a single element convert to
    // a float further down. Those without axes go on, except complex ones.
    if (!view->shape.empty() && (view->int64 || view->float64))
      return std::unexpected(ast::ConversionError::CouldNotConvertValue{
          "Tensor with shape " + support::debug_string(view->shape), "scalar"});
    if (!view->shape.empty() || view->kind == NumpyElementKind::Complex)
      return std::unexpected(python_object_mismatch(object, "scalar"));
  }
  if (auto integer = index_as_i64(object)) return numbers::Number::integer(*integer);
  if (!is_numpy_complex_scalar(object)) {
    const double value = PyFloat_AsDouble(object);
    // -1.0 is also a legitimate value, so it counts as a failure only with an exception pending.
    if (value == -1.0 && PyErr_Occurred()) {
      PyErr_Clear();
    } else {
      auto checked = ast::checked_model_number(value);
      if (!checked) return std::unexpected(std::move(checked.error()));
      return numbers::Number::floating(*checked);
    }
  }
  return std::unexpected(python_object_mismatch(object, "scalar"));
}

model::SourceRead<model::DictKeyElement> read_python_label(PyObject* object) {
  // A string that cannot be encoded goes straight to the mismatch and is not tried as an integer.
  // A float such as 1.0 is refused too, having no index protocol.
  if (PyUnicode_Check(object)) {
    if (auto text = python_text(object)) return model::DictKeyElement::string(std::move(*text));
  } else if (auto integer = index_as_i64(object)) {
    return model::DictKeyElement::integer(*integer);
  }
  return std::unexpected(python_object_mismatch(object, "category label value"));
}

model::SourceRead<std::vector<Ref>> read_python_sequence(PyObject* object) {
  if (!PyUnicode_Check(object) && PySequence_Check(object)) {
    // Returns an exact list or tuple itself and otherwise iterates the object into a new list.
    Ref fast = Ref::steal(PySequence_Fast(object, "not a sequence"));
    if (fast) {
      const Py_ssize_t n = PySequence_Fast_GET_SIZE(fast.get());
      PyObject** items = PySequence_Fast_ITEMS(fast.get());
      std::vector<Ref> out;
      out.reserve(static_cast<std::size_t>(n));
      // Each item gets its own reference, so the result outlives fast and is unaffected by later
      // changes to the list.
      for (Py_ssize_t i = 0; i < n; ++i) out.push_back(Ref::new_ref(items[i]));
      return out;
    }
    PyErr_Clear();
    // Only a tuple subclass whose own iteration failed gets here; its items are read directly from
    // the tuple's storage.
    if (PyTuple_Check(object)) {
      const Py_ssize_t n = PyTuple_GET_SIZE(object);
      std::vector<Ref> out;
      out.reserve(static_cast<std::size_t>(n));
      for (Py_ssize_t i = 0; i < n; ++i) out.push_back(Ref::new_ref(PyTuple_GET_ITEM(object, i)));
      return out;
    }
  }
  return std::unexpected(python_object_mismatch(object, "vector"));
}

}  // namespace bq::python
