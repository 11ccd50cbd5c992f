#include "python/numpy_scalars.h"

#include <cstring>

namespace bq::python {
namespace {

using binding::Ref;

// numpy.generic, once NumPy is imported (it is never unloaded); nullptr before.
PyTypeObject* numpy_generic() {
  static PyTypeObject* generic = nullptr;
  if (generic != nullptr) return generic;
  PyObject* modules = PyImport_GetModuleDict();  // borrowed
  PyObject* numpy = modules != nullptr ? PyDict_GetItemString(modules, "numpy") : nullptr;
  if (numpy == nullptr) return nullptr;
  Ref found = Ref::steal(PyObject_GetAttrString(numpy, "generic"));
  if (!found || !PyType_Check(found.get())) {
    PyErr_Clear();
    return nullptr;
  }
  generic = reinterpret_cast<PyTypeObject*>(found.release());  // kept for the process
  return generic;
}

}  // namespace

Ref numpy_scalar_python_value(PyObject* object) {
  // The common operands are never NumPy scalars: no look-up for them.
  if (PyLong_CheckExact(object) || PyFloat_CheckExact(object)) return {};
  PyTypeObject* generic = numpy_generic();
  if (generic == nullptr || !PyObject_TypeCheck(object, generic)) return {};
  // A float64 is a float holding its value: item() would give that float.
  if (PyFloat_Check(object) && std::strcmp(Py_TYPE(object)->tp_name, "numpy.float64") == 0) {
    if (Ref value = Ref::steal(PyFloat_FromDouble(PyFloat_AS_DOUBLE(object)))) return value;
    PyErr_Clear();
    return {};
  }
  // An int64's item() is the int of its value, which its integer conversion gives too.
  if (std::strcmp(Py_TYPE(object)->tp_name, "numpy.int64") == 0) {
    if (Ref value = Ref::steal(PyNumber_Index(object)); value && PyLong_CheckExact(value.get()))
      return value;
    PyErr_Clear();
  }
  Ref value = Ref::steal(PyObject_CallMethod(object, "item", nullptr));
  if (!value || PyObject_TypeCheck(value.get(), generic)) {
    PyErr_Clear();
    return {};  // a long double's item is itself: the operand goes the general way
  }
  return value;
}

}  // namespace bq::python
