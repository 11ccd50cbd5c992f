#include "binding/extract.h"

#include <cstring>

namespace bq::binding {
namespace {

// NumPy's boolean scalar type, recognised by name so that NumPy need not be imported.
bool is_numpy_bool(PyObject* object) {
  const char* name = Py_TYPE(object)->tp_name;
  return std::strcmp(name, "numpy.bool_") == 0 || std::strcmp(name, "numpy.bool") == 0;
}

}  // namespace

Ref sequence_items(PyObject* object) {
  if (PyUnicode_Check(object)) {
    PyErr_SetString(PyExc_TypeError, "Can't extract `str` to `Vec`");
    return {};
  }
  if (!PySequence_Check(object)) {
    PyErr_Format(PyExc_TypeError, "'%s' object is not a sequence", _PyType_Name(Py_TYPE(object)));
    return {};
  }
  return Ref::steal(PySequence_Fast(object, "expected a sequence"));
}

std::optional<bool> extract_bool(PyObject* object) {
  if (PyBool_Check(object)) return object == Py_True;
  if (is_numpy_bool(object)) {
    const int truth = PyObject_IsTrue(object);
    if (truth < 0) return std::nullopt;
    return truth == 1;
  }
  PyErr_Format(PyExc_TypeError, "'%s' object is not an instance of 'bool'",
               _PyType_Name(Py_TYPE(object)));
  return std::nullopt;
}

}  // namespace bq::binding
