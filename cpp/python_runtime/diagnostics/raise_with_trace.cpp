#include <Python.h>

#include "python_runtime/diagnostics/raise_with_trace.h"

#include "diagnostics/error_reports.h"
#include "python_runtime/diagnostics/environment.h"
#include "python_runtime/diagnostics/raise.h"

namespace bq::py::diagnostics {
namespace {

PyObject* raise_report(const diag::ErrorReport& report) {
  return raise_with_kind(report.kind, report.text, report.code);
}

}  // namespace

PyObject* raise_typing_error_with_trace(diag::TypingError error) {
  return raise_report(diag::typing_error_report(error, current_report_environment()));
}
PyObject* raise_compiler_error_with_trace(diag::CompilerError error) {
  return raise_report(diag::compiler_error_report(error, current_report_environment()));
}
PyObject* raise_model_error_with_trace(diag::ModelError error) {
  return raise_report(diag::model_error_report(error, current_report_environment()));
}
PyObject* raise_namespace_error_with_trace(diag::NamespaceError error) {
  return raise_report(diag::namespace_error_report(error, current_report_environment()));
}
PyObject* raise_constraint_lookup_error(diag::ConstraintLookupError error) {
  return raise_report(diag::constraint_lookup_error_report(error, current_report_environment()));
}
PyObject* raise_dvar_lookup_error(diag::DVarLookupError error) {
  return raise_report(diag::dvar_lookup_error_report(error, current_report_environment()));
}

}  // namespace bq::py::diagnostics
