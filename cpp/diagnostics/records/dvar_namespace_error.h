// Errors of the instance compiler's decision-variable namespace (CE 200-205). Domains are held
// in their message text and their debug form (domain_text.h).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"
#include "diagnostics/catalogue/py_exception_kind.h"
#include "diagnostics/records/carried.h"
#include "diagnostics/records/declarations.h"
#include "diagnostics/records/domain_text.h"
#include "support/interner.h"
#include "support/subscript_key.h"

namespace bq::diagnostics {

// Each alternative is one way a lookup, a registration, a bound or a value can fail, and value
// holds one of them at a time. The message, code and kind functions all work from that
// alternative. The struct's raised_as is the default exception, and an alternative that declares
// its own replaces it. Other records here also use the CE prefix (100-101, 500 and 600-605), so a
// new code must stay clear of theirs.
struct DVarNamespaceError {
  static constexpr char prefix[] = "CE";
  static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
  struct UnknownId {
    static constexpr std::uint32_t code = 200;
    std::uint64_t id;
  };
  struct UnknownName {
    static constexpr std::uint32_t code = 201;
    std::string name;
  };
  struct AlreadyRegisteredName {
    static constexpr std::uint32_t code = 202;
    support::Symbol name;
  };
  struct SubscriptOutOfRange {
    static constexpr std::uint32_t code = 203;
    std::string name;
    support::Subscript subscript;
    // Not owned: it must point to text that outlives the error, such as a string literal.
    const char* what = "variable's domain";  // or "bound given for the variable"
    DomainText shape;                        // message text e.g. (2,3)
  };
  struct BoundError {
    static constexpr std::uint32_t code = 204;
    std::string message;
  };
  struct InvalidDecisionVar {
    static constexpr std::uint32_t code = 205;
    // Replaces the struct's ModelingError for code 205 alone; 200 to 204 keep the default.
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    support::Symbol name;
    support::Subscript subscript;
    std::string error;
  };
  // Declares no code because the number belongs to the carried error. Carried allows the member
  // although declarations.h only names that type.
  struct ConversionError {
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
    Carried<ast::ConversionError> error;
  };

  std::variant<UnknownId, UnknownName, AlreadyRegisteredName, SubscriptOutOfRange, BoundError,
               InvalidDecisionVar, ConversionError>
      value;
};

std::string dvar_namespace_error_message(const DVarNamespaceError& error);
DiagnosticCode dvar_namespace_error_code(const DVarNamespaceError& error);
// ValueError for InvalidDecisionVar, ModelingError otherwise.
PyExceptionKind dvar_namespace_error_kind(const DVarNamespaceError& error);

}  // namespace bq::diagnostics
