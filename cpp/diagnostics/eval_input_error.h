// Bad evaluation options: fixed variables, constraint hints, constraint detection (CE 600-605).
#pragma once

#include <string>
#include <variant>

#include "diagnostics/diagnostic_code.h"
#include "diagnostics/py_exception_kind.h"

namespace bq::diag {

// Each alternative owns its text as a std::string, so an error stays valid after the input it
// describes is gone.
struct EvalInputErrorMessage {
  struct FixedVariableValueNotNumeric { std::string type_name; };
  struct FixedVariableInvalidKey { std::string type_name; };
  struct FixedVariableInvalidValue { std::string type_name; };
  struct UnknownConstraintHintName { std::string name; };
  struct InvalidConstraintHintName { std::string type_name; };
  struct InvalidConstraintDetectionConfig { std::string type_name; };

  // The order is part of the numbering: UnknownConstraintHintName sits at index 3 and so has code
  // CE 603. Inserting or moving an alternative would renumber the ones after it, so new ones
  // belong at the end.
  std::variant<FixedVariableValueNotNumeric, FixedVariableInvalidKey, FixedVariableInvalidValue,
               UnknownConstraintHintName, InvalidConstraintHintName,
               InvalidConstraintDetectionConfig>
      value;
};

std::string eval_input_error_message(const EvalInputErrorMessage& error);
DiagnosticCode eval_input_error_code(const EvalInputErrorMessage& error);  // CE, 600 + position
PyExceptionKind eval_input_error_kind(const EvalInputErrorMessage& error);

}  // namespace bq::diag
