// Bad evaluation options: fixed variables, constraint hints, constraint detection (CE 600-605).
#pragma once

#include <string>
#include <variant>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"
#include "diagnostics/catalogue/py_exception_kind.h"

namespace bq::diagnostics {

// Describes a rejected option by the name of the offending type, or by the hint name itself when
// the type was right but the name is not known. The struct's BuiltinTypeError is the default for
// the kind function, and the unknown-name alternative replaces it with ValueError. Numbers start
// at 600 because other records use lower ones under the same CE prefix.
struct EvalInputErrorMessage {
  static constexpr char prefix[] = "CE";
  static constexpr PyExceptionKind raised_as = PyExceptionKind::BuiltinTypeError;
  struct FixedVariableValueNotNumeric {
    static constexpr std::uint32_t code = 600;
    std::string type_name;
  };
  struct FixedVariableInvalidKey {
    static constexpr std::uint32_t code = 601;
    std::string type_name;
  };
  struct FixedVariableInvalidValue {
    static constexpr std::uint32_t code = 602;
    std::string type_name;
  };
  // Differs from code 604 in what it keeps: the unknown name, not a type name, hence ValueError
  // and not the default.
  struct UnknownConstraintHintName {
    static constexpr std::uint32_t code = 603;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    std::string name;
  };
  struct InvalidConstraintHintName {
    static constexpr std::uint32_t code = 604;
    std::string type_name;
  };
  struct InvalidConstraintDetectionConfig {
    static constexpr std::uint32_t code = 605;
    std::string type_name;
  };

  std::variant<FixedVariableValueNotNumeric, FixedVariableInvalidKey, FixedVariableInvalidValue,
               UnknownConstraintHintName, InvalidConstraintHintName,
               InvalidConstraintDetectionConfig>
      value;
};

std::string eval_input_error_message(const EvalInputErrorMessage& error);
DiagnosticCode eval_input_error_code(const EvalInputErrorMessage& error);
PyExceptionKind eval_input_error_kind(const EvalInputErrorMessage& error);

}  // namespace bq::diagnostics
