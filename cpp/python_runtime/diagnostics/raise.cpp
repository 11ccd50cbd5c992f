/*
 * Turns front-end, model and serialization error values into pending Python exceptions. Each raise
 * operation derives a class kind, a code and a message from its error, and most of them wrap the
 * message in a plain or located report. They all end in raise_with_kind, which looks up the class
 * and passes it to new_diagnostic_exception, where the object is built and made pending. The
 * nullptr returned there travels back unchanged through the raise operations.
 */
#include <Python.h>

#include "python_runtime/diagnostics/raise.h"

#include "ast/conversion_error.h"
#include "binding/ref.h"
#include "diagnostics/catalogue/catalogue.h"
#include "diagnostics/records/argument_error.h"
#include "diagnostics/records/decode_error.h"
#include "diagnostics/records/encode_error.h"
#include "diagnostics/records/eval_input_error.h"
#include "diagnostics/records/frontend_internal_error.h"
#include "diagnostics/records/generation_hint_error.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/syntax_error.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/rendering/render.h"
#include "python_runtime/diagnostics/environment.h"
#include "python_runtime/exceptions.h"
#include "support/internal_error.h"

namespace bq::python {
namespace {

using binding::Ref;

// Bytes that are not valid UTF-8 become replacement characters, so a malformed message does not
// replace the error being raised with a decoding error. The result can still be empty, for
// instance when memory runs out, so callers test it.
Ref text(const std::string& value) {
  return Ref::steal(
      PyUnicode_DecodeUTF8(value.data(), static_cast<Py_ssize_t>(value.size()), "replace"));
}

// Sets an attribute, discarding a failure: the exception is still raised without it.
void set_attribute_quietly(PyObject* object, const char* name, const std::string& value) {
  Ref v = text(value);
  // The short circuit matters: a null value given to PyObject_SetAttrString would ask for the
  // attribute to be deleted. Clearing covers both failures, so the next Python call does not start
  // with an error pending.
  if (!v || PyObject_SetAttrString(object, name, v.get()) < 0) PyErr_Clear();
}

// A module class that cannot be created is a broken invariant of the module, not an error of
// the user's call.
PyObject* module_class(PyObject* cls) {
  if (cls == nullptr) {
    // The interpreter's own error is dropped first, so that it does not stay pending beside the
    // internal error.
    PyErr_Clear();
    support::throw_internal_error("Failed to initialize new exception type.");
  }
  return cls;
}

}  // namespace

PyObject* python_exception_class(diagnostics::PyExceptionKind kind) {
  using K = diagnostics::PyExceptionKind;
  PyObject* cls = nullptr;
  // There is no default case, so a compiler with switch warnings enabled can point out an
  // enumerator that was added without a class.
  switch (kind) {
    case K::RuntimeError:
      cls = PyExc_RuntimeError;
      break;
    case K::ValueError:
      cls = PyExc_ValueError;
      break;
    case K::BuiltinTypeError:
      cls = PyExc_TypeError;
      break;
    case K::SyntaxError:
      cls = PyExc_SyntaxError;
      break;
    case K::StopIteration:
      cls = PyExc_StopIteration;
      break;
    case K::ModelingError:
      cls = module_class(modeling_error_class());
      break;
    case K::ModuleTypeError:
      cls = module_class(typing_error_class());
      break;
    case K::CompileError:
      cls = module_class(compile_error_class());
      break;
    case K::ProtobufError:
      cls = module_class(protobuf_error_class());
      break;
  }
  // The PyExc_ globals and the module's getters both lend their class, so this one increment makes
  // the result a new reference, whichever case was taken. The X form tolerates a kind outside the
  // enumerators, for which cls is still null.
  Py_XINCREF(cls);
  return cls;
}

PyObject* new_diagnostic_exception(PyObject* cls, const std::string& message,
                                   const diagnostics::DiagnosticCode& code) {
  // Taking over the caller's reference before anything else lets each return below release it.
  Ref owned_class = Ref::steal(cls);
  if (!owned_class) return nullptr;  // the class lookup already set the error
  const std::string code_text = diagnostics::code_text(code);
  Ref arg = text(message);
  if (!arg) return nullptr;
  Ref exception = Ref::steal(PyObject_CallOneArg(owned_class.get(), arg.get()));
  if (!exception) return nullptr;
  // Both attributes are set before the exception becomes pending: set_attribute_quietly clears the
  // error indicator on failure, which would wipe out the exception if it ran after
  // PyErr_SetObject.
  set_attribute_quietly(exception.get(), "error_code", code_text);
  set_attribute_quietly(exception.get(), "doc_url", diagnostics::documentation_url(code));
  // The type is read from the object rather than from the class that was called, so type and value
  // agree even if the call produced an instance of another class. PyErr_SetObject takes its own
  // references, so the Ref objects may drop theirs on return.
  PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(exception.get())), exception.get());
  return nullptr;
}

PyObject* raise_with_kind(diagnostics::PyExceptionKind kind, const std::string& message,
                          const diagnostics::DiagnosticCode& code) {
  // The new reference from python_exception_class is consumed by the callee, so nothing is
  // released here.
  return new_diagnostic_exception(python_exception_class(kind), message, code);
}

PyObject* raise_syntax_error(diagnostics::LocatedSyntaxError error) {
  diagnostics::DiagnosticCode code = diagnostics::syntax_error_code(error.error);
  std::string message = diagnostics::syntax_error_message(error.error);
  diagnostics::RenderStyle style = current_render_style();
  std::string report;
  if (const ast::RealSrcSpan* span = error.span.get_if()) {
    report = diagnostics::located_error_report(code, message, *span, source_excerpt(*span), style);
  } else {
    // Without a real span there is no source to quote, so the report is built from code and
    // message alone; false leaves out the footer for internal errors.
    report = diagnostics::plain_error_report(code, message, false, style);
  }
  return raise_with_kind(diagnostics::syntax_error_kind(error.error), report, code);
}

PyObject* raise_argument_error(diagnostics::ArgumentErrorMessage error) {
  // The code is kept in a variable because it is used twice: inside the report text and for the
  // attributes of the exception.
  diagnostics::DiagnosticCode code = diagnostics::argument_error_code(error);
  return raise_with_kind(
      diagnostics::argument_error_kind(error),
      diagnostics::plain_error_report(code, diagnostics::argument_error_message(error), false,
                                      current_render_style()),
      code);
}

PyObject* raise_eval_input_error(diagnostics::EvalInputErrorMessage error) {
  diagnostics::DiagnosticCode code = diagnostics::eval_input_error_code(error);
  return raise_with_kind(
      diagnostics::eval_input_error_kind(error),
      diagnostics::plain_error_report(code, diagnostics::eval_input_error_message(error), false,
                                      current_render_style()),
      code);
}

PyObject* raise_generation_hint_error(diagnostics::GenerationHintErrorMessage error) {
  diagnostics::DiagnosticCode code = diagnostics::generation_hint_error_code(error);
  return raise_with_kind(
      diagnostics::generation_hint_error_kind(error),
      diagnostics::plain_error_report(code, diagnostics::generation_hint_error_message(error),
                                      false, current_render_style()),
      code);
}

PyObject* raise_frontend_internal_error(std::string context) {
  // The context moves into the record first, and kind, code and message are then all derived from
  // that record. The footer is requested with a fixed true, whereas raise_plain_error asks
  // is_internal about the code.
  diagnostics::FrontendInternalErrorMessage error{std::move(context)};
  diagnostics::DiagnosticCode code = diagnostics::frontend_internal_error_code(error);
  return raise_with_kind(
      diagnostics::frontend_internal_error_kind(error),
      diagnostics::plain_error_report(code, diagnostics::frontend_internal_error_message(error),
                                      true, current_render_style()),
      code);
}

PyObject* raise_plain_error(diagnostics::PyExceptionKind kind,
                            const diagnostics::DiagnosticCode& code, const std::string& message) {
  return raise_with_kind(kind,
                         diagnostics::plain_error_report(
                             code, message, diagnostics::is_internal(code), current_render_style()),
                         code);
}

PyObject* raise_model_error(const diagnostics::ModelErrorMessage& error) {
  return raise_plain_error(diagnostics::model_error_kind(error),
                           diagnostics::model_error_code(error),
                           diagnostics::model_error_message(error));
}

PyObject* raise_conversion_error(const ast::ConversionError& error) {
  // Skips plain_error_report, so the render style plays no part here; the code still reaches the
  // exception through error_code and doc_url.
  return raise_with_kind(diagnostics::conversion_error_kind(error),
                         ast::conversion_error_message(error),
                         diagnostics::conversion_error_code(error));
}

PyObject* raise_decode_error(const diagnostics::DecodeError& error) {
  // The class kind is fixed for serialization errors, so variants of the error differ only in code
  // and message. The footer decision is left to raise_plain_error.
  return raise_plain_error(diagnostics::PyExceptionKind::ProtobufError,
                           diagnostics::protobuf_error_code(error),
                           diagnostics::decode_error_message(error));
}

PyObject* raise_encode_error(const diagnostics::EncodeError& error) {
  return raise_plain_error(diagnostics::PyExceptionKind::ProtobufError,
                           diagnostics::encode_error_code(error),
                           diagnostics::encode_error_message(error));
}

}  // namespace bq::python
