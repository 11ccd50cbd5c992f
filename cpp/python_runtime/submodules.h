// The submodules of brevanquist._brevanquist: `generation` (holding `value` and `size`) and
// `core`, each added to its parent and entered in `sys.modules`. Each returns 0, or -1 with
// the Python error of the first failing step (steps already done stay done).
#pragma once

#include <Python.h>

namespace bq::python {

int add_generation_submodule(PyObject* parent);
int add_core_submodule(PyObject* parent);

// Adds the registered functions of `module_path` that appear in `names`, in that order.
int add_registered_functions(PyObject* module, const char* module_path, const char* const* names,
                             std::size_t count);
// Adds the registered classes named in `names`, in that order.
int add_registered_classes(PyObject* module, const char* const* names, std::size_t count);

}  // namespace bq::python
