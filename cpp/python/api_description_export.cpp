// The one symbol the extension exports besides its module entry point: the description of its
// Python API for the development script that writes the package's type stubs
// (scripts/generate_stubs.py, which calls it through ctypes with the interpreter lock held).
// It is not a Python attribute, so the module's Python surface gains nothing.
#include <Python.h>

#include <string>

#include "binding/api_description.h"
#include "binding/guard.h"

namespace {

PyObject* api_description_text() {
  const std::string text = bq::binding::api_description_json();
  return PyUnicode_FromStringAndSize(text.data(), static_cast<Py_ssize_t>(text.size()));
}

}  // namespace

// A new str holding the JSON text of binding/api_description.h, or nullptr with a Python error
// (a C++ exception becomes it at the boundary, as for every other entry).
extern "C" __attribute__((visibility("default"))) PyObject* bq_api_description_json() {
  return bq::binding::detail::guarded<&api_description_text>();
}
