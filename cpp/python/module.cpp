// Entry point of the extension module brevanquist._brevanquist: multi-phase initialisation
// with one execution slot, an empty docstring and no per-module state. The execution slot
// adds, in a fixed order, whatever the rest of the extension has registered
// (python_runtime/assembly.h).
#include <Python.h>

#include "binding/builders.h"
#include "binding/from_bytes.h"
#include "python_runtime/assembly.h"

namespace bq::python {
namespace {

int module_exec(PyObject* module) {
  if (module == nullptr) {
    if (!PyErr_Occurred())
      PyErr_SetString(PyExc_SystemError, "attempted to fetch exception but none was set");
    return -1;
  }
  if (!PyModule_Check(module)) {
    PyErr_Format(PyExc_TypeError, "'%s' object cannot be converted to a module",
                 Py_TYPE(module)->tp_name);
    return -1;
  }
  if (assemble_module(module) < 0) return -1;
  return binding::wait_for_hand_offs_at_exit();
}

PyModuleDef_Slot module_slots[] = {
    binding::module_exec<&module_exec>(),
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_brevanquist", "", 0, nullptr, module_slots, nullptr, nullptr, nullptr,
};

}  // namespace

}  // namespace bq::python

extern "C" PyMODINIT_FUNC PyInit__brevanquist() {
  return PyModuleDef_Init(&bq::python::module_def);
}
