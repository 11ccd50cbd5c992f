// Raising errors as Python exceptions: the class an error is raised as, the exception object
// with its `error_code` and `doc_url` attributes, and the raise operations of the front-end
// categories. Each raise operation sets the pending Python error and returns nullptr, so a
// wrapper can `return raise_...(...)`. Call with the interpreter lock held.
#pragma once

#include <Python.h>

#include <string>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/py_exception_kind.h"
#include "diagnostics/records/declarations.h"

namespace bq::python {

// A new reference to the class of `kind`. A module class that cannot be created aborts the
// call (InternalError "Failed to initialize new exception type.").
PyObject* python_exception_class(diagnostics::PyExceptionKind kind);

// Calls `cls` (a new reference, consumed) with `message`, sets `error_code` and `doc_url` on
// the object and makes it the pending error. If the call itself raises, that error is the
// pending one instead. Returns nullptr.
PyObject* new_diagnostic_exception(PyObject* cls, const std::string& message,
                                   const diagnostics::DiagnosticCode& code);

// The same, for a class given by kind.
PyObject* raise_with_kind(diagnostics::PyExceptionKind kind, const std::string& message,
                          const diagnostics::DiagnosticCode& code);

PyObject* raise_syntax_error(diagnostics::LocatedSyntaxError error);
PyObject* raise_argument_error(diagnostics::ArgumentErrorMessage error);
PyObject* raise_eval_input_error(diagnostics::EvalInputErrorMessage error);
PyObject* raise_generation_hint_error(diagnostics::GenerationHintErrorMessage error);
PyObject* raise_frontend_internal_error(std::string context);

// Raises a model-layer or protobuf error that travels without a call stack: the plain report
// of its code and message (with the footer when the code's entry is internal).
PyObject* raise_plain_error(diagnostics::PyExceptionKind kind,
                            const diagnostics::DiagnosticCode& code, const std::string& message);

// A model error that travels without a call stack, raised by the class of its variant.
PyObject* raise_model_error(const diagnostics::ModelErrorMessage& error);

// A value that cannot enter a model (TE 500-509), raised on its own by the class of its variant.
// Its text is the conversion error's message alone: no header, footer or hint line.
PyObject* raise_conversion_error(const ast::ConversionError& error);

// Serialization errors, raised as the module's ProtobufError.
PyObject* raise_decode_error(const diagnostics::DecodeError& error);
PyObject* raise_encode_error(const diagnostics::EncodeError& error);

}  // namespace bq::python
