// The module's four exception classes, each created once on first request and kept for the
// life of the process. Each getter returns a borrowed reference, or nullptr with a Python
// error set when the class cannot be created. Call with the interpreter lock held.
#pragma once

#include <Python.h>

namespace bq::py {

PyObject* modeling_error_class();
PyObject* typing_error_class();
PyObject* compile_error_class();
PyObject* protobuf_error_class();

}  // namespace bq::py
