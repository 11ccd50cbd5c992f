// The module's four exception classes and its warning category, each created once on first request
// (by whichever asks first: the module assembly or the raising of an error) and kept for the life
// of the process. Each getter returns a borrowed reference and never nullptr: if the interpreter
// cannot create the class, the call aborts with "Failed to initialize new exception type."
// (raised as the panic exception at the boundary). Call with the interpreter lock held.
#pragma once

#include <Python.h>

namespace bq::python {

PyObject* modeling_error_class();
PyObject* typing_error_class();
PyObject* compile_error_class();
PyObject* protobuf_error_class();
// ConstraintHintWarning (a UserWarning): a detected constraint hint left out of an instance
// because it could not be compiled, which is a fault of detection, not of the model.
PyObject* constraint_hint_warning_class();

// Fills the five cells with the classes held by `module` (the attributes ModelingError,
// TypeError, CompileError, ProtobufError and ConstraintHintWarning), for a second extension module
// (the test-only one) that must raise the very classes of the first. Returns 0, or -1 with a Python
// error set when an attribute is missing or a cell already holds a different class.
int adopt_exception_classes(PyObject* module);

}  // namespace bq::python
