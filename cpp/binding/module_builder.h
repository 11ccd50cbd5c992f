// Adding names to a module. Every addition appends the name to the module's `__all__` (a
// list created on first use) and then sets the attribute, so `__all__` lists the names in
// the order they were added. Each returns 0, or -1 with a Python error set.
#pragma once

#include <Python.h>

#include "binding/definitions.h"
#include "binding/ref.h"

namespace bq::binding {

struct ClassDescription;

// Appends `name` to `__all__`, then sets the attribute (the value is borrowed). An existing
// `__all__` that is not a list is a TypeError; a failed append aborts the call with
// "could not append __name__ to __all__".
int add(PyObject* module, const char* name, PyObject* value);

// A built-in function made from `def`, bound to no object and no module (it reports no module
// name), added under its own `__name__`. `def` must live for the process (a registration):
// its method table entry is made once and kept.
int add_function(PyObject* module, const FunctionDef& def);

// The class object (created on first use) added under the class name.
int add_class(PyObject* module, ClassDescription& cls);

// Adds `object` (consumed) under `name`; an empty object means its creation failed.
int add_object(PyObject* module, const char* name, Ref object);

// Adds `child` under the last dot-separated part of its `__name__`.
int add_submodule(PyObject* parent, PyObject* child);

// Stores `module` in `sys.modules` under `key`.
int enter_in_sys_modules(const char* key, PyObject* module);

}  // namespace bq::binding
