// The traceback reports of the six error families that travel with a call stack (typing,
// compiler, model, namespace, constraint lookup, decision-variable lookup): the report text,
// the selected code, and the Python class each is raised as.
#pragma once

#include <string>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/py_exception_kind.h"
#include "diagnostics/records/declarations.h"
#include "diagnostics/rendering/render.h"

namespace bq::diagnostics {

struct ErrorReport {
  std::string text;
  DiagnosticCode code;
  PyExceptionKind kind;
};

ErrorReport typing_error_report(const TypingError& error, const ReportEnvironment& env);
ErrorReport compiler_error_report(const CompilerError& error, const ReportEnvironment& env);
ErrorReport model_error_report(const ModelError& error, const ReportEnvironment& env);
ErrorReport namespace_error_report(const NamespaceError& error, const ReportEnvironment& env);
ErrorReport constraint_lookup_error_report(const ConstraintLookupError& error,
                                           const ReportEnvironment& env);
ErrorReport dvar_lookup_error_report(const DVarLookupError& error, const ReportEnvironment& env);

}  // namespace bq::diagnostics
