// The failure value of an argument conversion after the note naming the argument
// ("while processing '<name>'") has been added to the pending error.
#pragma once

#include <Python.h>

#include "binding/arguments.h"

namespace bq::python {

inline bool noted(binding::Argument argument) {
  binding::note_while_processing(argument);
  return false;
}

// Replaces the pending error by a `TypeError` saying which field of an argument record could
// not be read ("failed to extract field 0 of `PyTotalDictKeySpec`"), the original error kept
// as its `__cause__`, then adds the note naming the argument.
inline bool noted_field(binding::Argument argument, const char* field, const char* record) {
  PyObject *type, *value, *traceback;
  PyErr_Fetch(&type, &value, &traceback);
  PyErr_NormalizeException(&type, &value, &traceback);
  if (value == nullptr ||
      !PyObject_TypeCheck(value, reinterpret_cast<PyTypeObject*>(PyExc_Exception))) {
    PyErr_Restore(type, value, traceback);  // interrupts and exits pass through unwrapped
    return noted(argument);
  }
  if (traceback != nullptr) PyException_SetTraceback(value, traceback);
  Py_XDECREF(type);
  Py_XDECREF(traceback);
  PyObject* wrapper = PyObject_CallFunction(
      PyExc_TypeError, "N",
      PyUnicode_FromFormat("failed to extract field %s of `%s`", field, record));
  if (wrapper == nullptr) {
    Py_DECREF(value);
    return noted(argument);
  }
  Py_INCREF(value);
  PyException_SetContext(wrapper, value);  // both steal a reference to `value`
  PyException_SetCause(wrapper, value);
  PyErr_SetObject(PyExc_TypeError, wrapper);
  Py_DECREF(wrapper);
  return noted(argument);
}

inline PyObject* noted_null(binding::Argument argument) {
  binding::note_while_processing(argument);
  return nullptr;
}

}  // namespace bq::python
