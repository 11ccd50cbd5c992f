#include "binding/default_text.h"

#include <cmath>
#include <cstring>
#include <optional>

#include "binding/api_records.h"
#include "binding/ref.h"

namespace bq::binding {
namespace {

// Containers of defaults are shallow; a deeper one (or a container holding itself) is rendered
// through its `repr` round trip instead.
constexpr int kMaxLiteralDepth = 32;

bool is_literal(PyObject* object, int depth) {
  if (depth > kMaxLiteralDepth) return false;
  if (object == Py_None || PyUnicode_Check(object) || PyLong_Check(object) ||
      PyComplex_Check(object)) {
    return true;
  }
  // A nested NaN or infinity has no literal text ("[nan]" is not Python).
  if (PyFloat_Check(object)) return std::isfinite(PyFloat_AS_DOUBLE(object));
  if (PyList_CheckExact(object) || PyTuple_CheckExact(object)) {
    const Py_ssize_t size = PySequence_Fast_GET_SIZE(object);
    PyObject** items = PySequence_Fast_ITEMS(object);
    for (Py_ssize_t i = 0; i < size; ++i) {
      if (!is_literal(items[i], depth + 1)) return false;
    }
    return true;
  }
  if (PyDict_CheckExact(object)) {
    Py_ssize_t position = 0;
    PyObject *key, *value;
    while (PyDict_Next(object, &position, &key, &value)) {
      if (!is_literal(key, depth + 1) || !is_literal(value, depth + 1)) return false;
    }
    return true;
  }
  return false;
}

// The object's `repr` as UTF-8; nothing when it raises or holds a NUL.
std::optional<std::string> repr_text(PyObject* object) {
  Ref repr = Ref::steal(PyObject_Repr(object));
  if (!repr) return std::nullopt;
  Py_ssize_t size = 0;
  const char* data = PyUnicode_AsUTF8AndSize(repr.get(), &size);
  if (data == nullptr || std::memchr(data, '\0', static_cast<std::size_t>(size)) != nullptr)
    return std::nullopt;
  return std::string(data, static_cast<std::size_t>(size));
}

// Whether `text` evaluates, with only the object's class bound under its name, to a value
// equal to the object.
bool round_trips(PyObject* object, const std::string& text) {
  Ref globals = Ref::steal(PyDict_New());
  if (!globals) return false;
  PyTypeObject* type = Py_TYPE(object);
  Ref name = Ref::steal(PyObject_GetAttrString(reinterpret_cast<PyObject*>(type), "__name__"));
  if (!name || PyDict_SetItem(globals.get(), name.get(), reinterpret_cast<PyObject*>(type)) < 0)
    return false;
  Ref value = Ref::steal(PyRun_String(text.c_str(), Py_eval_input, globals.get(), globals.get()));
  if (!value) return false;
  return PyObject_RichCompareBool(value.get(), object, Py_EQ) == 1;
}

std::string render_object(PyObject* object) {
  if (PyFloat_Check(object)) {
    const double x = PyFloat_AS_DOUBLE(object);
    if (std::isnan(x)) return "float('nan')";
    if (std::isinf(x)) return x > 0 ? "float('inf')" : "float('-inf')";
  }
  std::optional<std::string> text = repr_text(object);
  if (!text) return "...";
  if (is_literal(object, 0) || round_trips(object, *text)) return *text;
  return "...";
}

}  // namespace

std::string render_default_value(PyObject* (*build)()) {
  PyGILState_STATE state = PyGILState_Ensure();
  std::string text;
  {
    Ref object = Ref::steal(build());
    text = object ? render_object(object.get()) : "...";
    PyErr_Clear();
  }
  PyGILState_Release(state);
  return text;
}

std::string stub_default_text(const StubDefault& stub_default) {
  if (stub_default.text != nullptr) return stub_default.text;
  if (stub_default.unfinished != nullptr || stub_default.value == nullptr) return "...";
  return render_default_value(stub_default.value);
}

}  // namespace bq::binding
