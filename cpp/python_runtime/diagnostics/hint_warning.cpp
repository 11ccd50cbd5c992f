/*
 * Renders the compiler error as a full report, puts one of two lead sentences before it and issues
 * the whole text as a Python warning at stack level 1.
 */
#include <Python.h>

#include "python_runtime/diagnostics/hint_warning.h"

#include "diagnostics/rendering/error_reports.h"
#include "python_runtime/diagnostics/environment.h"
#include "python_runtime/exceptions.h"

namespace bq::python {

int warn_of_dropped_hint(const std::optional<std::string>& constraint,
                         std::optional<ast::ConstraintHintName> kind,
                         const diagnostics::CompilerError& error) {
  const std::string report =
      diagnostics::compiler_error_report(error, current_report_environment()).text;
  // Both values must be present for the wording that names a constraint; if either is absent, the
  // text says that detection itself failed.
  const std::string text =
      constraint && kind
          ? "The detected " + std::string(ast::constraint_hint_name_text(*kind)) +
                " hint of constraint `" + *constraint +
                "` could not be compiled and was left out of the instance.\n\n" + report
          : "Constraint detection failed; the instance is compiled without constraint hints.\n\n" +
                report;
  return PyErr_WarnEx(constraint_hint_warning_class(), text.c_str(), 1);
}

}  // namespace bq::python
