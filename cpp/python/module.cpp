// Entry point of the extension module brevanquist._brevanquist.
#include <Python.h>

#include "python/exceptions.h"

namespace bq::py {
namespace {

int add(PyObject* module, const char* name, PyObject* value) {
  if (value == nullptr) return -1;
  PyObject* all = PyObject_GetAttrString(module, "__all__");
  if (all == nullptr) {
    PyErr_Clear();
    all = PyList_New(0);
    if (all == nullptr || PyModule_AddObjectRef(module, "__all__", all) < 0) {
      Py_XDECREF(all);
      return -1;
    }
  }
  PyObject* text = PyUnicode_FromString(name);
  int rc = text == nullptr ? -1 : PyList_Append(all, text);
  Py_XDECREF(text);
  Py_DECREF(all);
  if (rc < 0) return -1;
  return PyModule_AddObjectRef(module, name, value);
}

int module_exec(PyObject* module) {
  PyObject* version = PyUnicode_FromString("2.9.0");
  int rc = add(module, "__version__", version);
  Py_XDECREF(version);
  if (rc < 0) return -1;
  if (add(module, "ModelingError", modeling_error_class()) < 0) return -1;
  if (add(module, "TypeError", typing_error_class()) < 0) return -1;
  if (add(module, "CompileError", compile_error_class()) < 0) return -1;
  if (add(module, "ProtobufError", protobuf_error_class()) < 0) return -1;
  return 0;
}

PyModuleDef_Slot module_slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(module_exec)},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_brevanquist", "", 0, nullptr, module_slots, nullptr, nullptr, nullptr,
};

}  // namespace
}  // namespace bq::py

extern "C" PyMODINIT_FUNC PyInit__brevanquist() { return PyModuleDef_Init(&bq::py::module_def); }
