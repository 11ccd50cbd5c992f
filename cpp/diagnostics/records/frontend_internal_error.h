// A broken invariant of the Python layer itself (IE 100), raised as RuntimeError.
#pragma once

#include <string>

#include "diagnostics/catalogue/error_identity.h"

namespace bq::diagnostics {

// The category's one variant, InternalError: the struct declares its identity itself.
struct FrontendInternalErrorMessage {
  static constexpr char prefix[] = "IE";
  static constexpr std::uint32_t code = 100;
  static constexpr PyExceptionKind raised_as = PyExceptionKind::RuntimeError;
  std::string context;
};

std::string frontend_internal_error_message(const FrontendInternalErrorMessage& error);
inline DiagnosticCode frontend_internal_error_code(const FrontendInternalErrorMessage&) {
  return own_code<FrontendInternalErrorMessage, FrontendInternalErrorMessage>();
}
inline PyExceptionKind frontend_internal_error_kind(const FrontendInternalErrorMessage&) {
  return FrontendInternalErrorMessage::raised_as;
}

}  // namespace bq::diagnostics
