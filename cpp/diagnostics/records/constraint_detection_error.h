// The error of constraint detection and its call-stack item.
#pragma once

#include <string>
#include <variant>

#include "ast/src_span.h"
#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"
#include "diagnostics/catalogue/py_exception_kind.h"
#include "diagnostics/records/carried.h"
#include "diagnostics/records/declarations.h"

namespace bq::diagnostics {

// Represents a detection failure as either its own out-of-domain error or a carried error of
// another layer, and pairs it with a stack item built the same way. It shares the CE prefix with
// the compiler's errors, so its number must stay clear of theirs.
struct ConstraintDetectionErrorMessage {
  static constexpr char prefix[] = "CE";
  static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
  struct ConstraintOutOfDomain {
    static constexpr std::uint32_t code = 400;
    std::string name;
    std::string subs;
  };
  struct EgglogError {
    // Hides the outer `ModelingError` within this alternative. The other two declare no kind of
    // their own, so the kind cannot be read uniformly from the alternatives.
    static constexpr PyExceptionKind raised_as = PyExceptionKind::CompileError;
    Carried<EgglogConversionError> error;
  };
  struct ModelError {
    Carried<ModelErrorMessage> error;
  };

  std::variant<ConstraintOutOfDomain, EgglogError, ModelError> value;
};

std::string constraint_detection_error_message(const ConstraintDetectionErrorMessage& error);
DiagnosticCode constraint_detection_error_code(const ConstraintDetectionErrorMessage& error);
PyExceptionKind constraint_detection_error_kind(const ConstraintDetectionErrorMessage& error);

struct ConstraintDetectionCallStackItem {
  struct RegisterConstraint {
    std::string name;
    ast::SrcSpan loc;
  };
  // Wraps a model step so that it can stand in a detection stack.
  struct ModelItem {
    Carried<ModelCallStackItem> item;
  };

  std::variant<RegisterConstraint, ModelItem> value;
};

}  // namespace bq::diagnostics
