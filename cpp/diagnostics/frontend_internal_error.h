// A broken invariant of the Python layer itself (IE 100), raised as RuntimeError.
#pragma once

#include <string>

#include "diagnostics/diagnostic_code.h"
#include "diagnostics/py_exception_kind.h"

namespace bq::diag {

struct FrontendInternalErrorMessage {
  std::string context;  // the one variant, InternalError
};

std::string frontend_internal_error_message(const FrontendInternalErrorMessage& error);
inline DiagnosticCode frontend_internal_error_code(const FrontendInternalErrorMessage&) {
  return error_code("IE", 100);
}
inline PyExceptionKind frontend_internal_error_kind(const FrontendInternalErrorMessage&) {
  return PyExceptionKind::RuntimeError;
}

}  // namespace bq::diag
