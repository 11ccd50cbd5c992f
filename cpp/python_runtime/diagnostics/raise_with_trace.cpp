/*
 * Raises errors that carry a call stack by pairing the report builder of each error family with
 * the current report environment. A builder returns text, class kind and code together, and
 * raise_report forwards the three to raise_with_kind, which sets the pending exception. The
 * environment is fetched again for each raise.
 */
#include <Python.h>

#include "python_runtime/diagnostics/raise_with_trace.h"

#include "diagnostics/rendering/error_reports.h"
#include "python_runtime/diagnostics/environment.h"
#include "python_runtime/diagnostics/raise.h"

namespace bq::python {
namespace {

PyObject* raise_report(const diagnostics::ErrorReport& report) {
  return raise_with_kind(report.kind, report.text, report.code);
}

}  // namespace

PyObject* raise_typing_error_with_trace(diagnostics::TypingError error) {
  return raise_report(diagnostics::typing_error_report(error, current_report_environment()));
}
// warn_of_dropped_hint renders with the same builder, so a change to this report also changes the
// text of that warning.
PyObject* raise_compiler_error_with_trace(diagnostics::CompilerError error) {
  return raise_report(diagnostics::compiler_error_report(error, current_report_environment()));
}
PyObject* raise_model_error_with_trace(diagnostics::ModelError error) {
  return raise_report(diagnostics::model_error_report(error, current_report_environment()));
}
PyObject* raise_namespace_error_with_trace(diagnostics::NamespaceError error) {
  return raise_report(diagnostics::namespace_error_report(error, current_report_environment()));
}
PyObject* raise_constraint_lookup_error(diagnostics::ConstraintLookupError error) {
  return raise_report(
      diagnostics::constraint_lookup_error_report(error, current_report_environment()));
}
PyObject* raise_dvar_lookup_error(diagnostics::DVarLookupError error) {
  return raise_report(diagnostics::dvar_lookup_error_report(error, current_report_environment()));
}

}  // namespace bq::python
