// Raising the errors that travel with a call stack: each renders its family's traceback
// report, selects the code and the class, sets the pending Python error and returns nullptr.
// The error value is consumed. Call with the interpreter lock held.
#pragma once

#include <Python.h>

#include "diagnostics/records/declarations.h"

namespace bq::python {

PyObject* raise_typing_error_with_trace(diagnostics::TypingError error);
PyObject* raise_compiler_error_with_trace(diagnostics::CompilerError error);
PyObject* raise_model_error_with_trace(diagnostics::ModelError error);
PyObject* raise_namespace_error_with_trace(diagnostics::NamespaceError error);
PyObject* raise_constraint_lookup_error(diagnostics::ConstraintLookupError error);
PyObject* raise_dvar_lookup_error(diagnostics::DVarLookupError error);

}  // namespace bq::python
