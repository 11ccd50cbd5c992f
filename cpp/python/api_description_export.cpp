// The one symbol the extension exports besides its module entry point: the description of its
// Python API for the development script that writes the package's type stubs
// (scripts/generate_stubs.py, which calls it through ctypes with the interpreter lock held).
// It is not a Python attribute, so the module's Python surface gains nothing.
#include <Python.h>

#include <exception>
#include <string>

#include "binding/api_description.h"

// A new str holding the JSON text of binding/api_description.h, or nullptr with a Python error.
extern "C" __attribute__((visibility("default"))) PyObject* bq_api_description_json() {
  try {
    const std::string text = bq::binding::api_description_json();
    return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
  } catch (const std::exception& error) {
    PyErr_SetString(PyExc_RuntimeError, error.what());
    return nullptr;
  }
}
