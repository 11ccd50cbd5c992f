// Arguments of the Python API that cannot be used (TE 600-617), all raised as the built-in
// TypeError.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "diagnostics/diagnostic_code.h"
#include "diagnostics/py_exception_kind.h"

namespace bq::diag {

// One alternative is held at a time, carrying just the details of that failure. The std::string
// members own their text, so the record can outlive the source they were copied from.
struct ArgumentErrorMessage {
  struct NotAnExpression { std::string type_name; };
  struct InvalidTupleOfExpressions { std::string type_name; std::uint64_t index = 0; };
  struct CallableWithoutArguments {};
  struct InvalidAxes { std::string value; };
  // The pointer is not owned: it must stay valid as long as the error and its copies, as a string
  // literal does. The same holds for the other const char* members, whose "" default keeps them
  // non-null.
  struct UnexpectedExtraArguments { const char* function = ""; };
  struct AxisWithBinaryFold { const char* function = ""; };
  struct FoldArgumentCount { const char* function = ""; };
  struct RangeArgumentCount {};
  struct InvalidPlaceholderDtype { std::string value; std::string type_name; };
  struct NotACallable { std::string type_name; };
  struct InvalidDictKeyValue { std::string type_name; };
  struct BoolCastUnsupported { const char* type_name = ""; };
  struct IsSameUnsupportedType { std::string type_name; };
  struct IsSameTypeMismatch { std::string src_type; std::string dst_type; };
  struct IsSameElementMismatch {
    std::string src_type;
    std::string dst_type;
    std::uint64_t index = 0;
  };
  struct IsSameLengthMismatch { const char* longer = ""; };
  struct UnsupportedIaddOperand { std::string type_name; };
  struct UnsupportedIsubOperand { std::string type_name; };

  // The order is part of the codes: NotAnExpression at position 0 is 600 and
  // UnsupportedIsubOperand at 17 is 617. Inserting or moving an alternative renumbers those after
  // it, so a new one belongs at the end.
  std::variant<NotAnExpression, InvalidTupleOfExpressions, CallableWithoutArguments, InvalidAxes,
               UnexpectedExtraArguments, AxisWithBinaryFold, FoldArgumentCount,
               RangeArgumentCount, InvalidPlaceholderDtype, NotACallable, InvalidDictKeyValue,
               BoolCastUnsupported, IsSameUnsupportedType, IsSameTypeMismatch,
               IsSameElementMismatch, IsSameLengthMismatch, UnsupportedIaddOperand,
               UnsupportedIsubOperand>
      value;
};

std::string argument_error_message(const ArgumentErrorMessage& error);
DiagnosticCode argument_error_code(const ArgumentErrorMessage& error);  // TE, 600 + position
// The argument is ignored, so a new alternative gets this kind without any change here.
inline PyExceptionKind argument_error_kind(const ArgumentErrorMessage&) {
  return PyExceptionKind::BuiltinTypeError;
}

}  // namespace bq::diag
