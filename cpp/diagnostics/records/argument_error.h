// Arguments of the Python API that cannot be used (TE 600-617), all raised as the built-in
// TypeError.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"
#include "diagnostics/catalogue/py_exception_kind.h"

namespace bq::diagnostics {

// Models a rejected argument as a variant in which each alternative pairs a fixed code with the
// values its message needs. The prefix and the exception kind are shared by the whole family and
// sit on the outer struct, while the numbers sit on the alternatives. The three functions at the
// end take the whole record, so a caller need not know which alternative it holds.
struct ArgumentErrorMessage {
  static constexpr char prefix[] = "TE";
  static constexpr PyExceptionKind raised_as = PyExceptionKind::BuiltinTypeError;
  struct NotAnExpression {
    // Codes are written out instead of being derived from the position in the variant, so
    // reordering the alternatives leaves them unchanged. A new alternative needs a number not used
    // here.
    static constexpr std::uint32_t code = 600;
    std::string type_name;
  };
  struct InvalidTupleOfExpressions {
    static constexpr std::uint32_t code = 601;
    std::string type_name;
    std::uint64_t index = 0;
  };
  struct CallableWithoutArguments {
    static constexpr std::uint32_t code = 602;
  };
  struct InvalidAxes {
    static constexpr std::uint32_t code = 603;
    std::string value;
  };
  struct UnexpectedExtraArguments {
    static constexpr std::uint32_t code = 604;
    // Not owned: the record stores only the pointer, so the text must outlive the record and its
    // copies, as a string literal does. The empty default keeps an unset field from being null.
    const char* function = "";
  };
  struct AxisWithBinaryFold {
    static constexpr std::uint32_t code = 605;
    const char* function = "";
  };
  struct FoldArgumentCount {
    static constexpr std::uint32_t code = 606;
    const char* function = "";
  };
  struct RangeArgumentCount {
    static constexpr std::uint32_t code = 607;
  };
  struct InvalidPlaceholderDtype {
    static constexpr std::uint32_t code = 608;
    std::string value;
    std::string type_name;
  };
  struct NotACallable {
    static constexpr std::uint32_t code = 609;
    std::string type_name;
  };
  struct InvalidDictKeyValue {
    static constexpr std::uint32_t code = 610;
    std::string type_name;
  };
  struct BoolCastUnsupported {
    static constexpr std::uint32_t code = 611;
    const char* type_name = "";
  };
  struct IsSameUnsupportedType {
    static constexpr std::uint32_t code = 612;
    std::string type_name;
  };
  struct IsSameTypeMismatch {
    static constexpr std::uint32_t code = 613;
    // Both types are plain strings, so swapping source and destination in an initializer compiles
    // and merely reverses the message.
    std::string src_type;
    std::string dst_type;
  };
  struct IsSameElementMismatch {
    static constexpr std::uint32_t code = 614;
    std::string src_type;
    std::string dst_type;
    // The position is what sets this apart from `IsSameTypeMismatch`, which holds the same two
    // type names.
    std::uint64_t index = 0;
  };
  struct IsSameLengthMismatch {
    static constexpr std::uint32_t code = 615;
    // Borrowed text like `function` above, with the same lifetime rule.
    const char* longer = "";
  };
  struct UnsupportedIaddOperand {
    static constexpr std::uint32_t code = 616;
    std::string type_name;
  };
  struct UnsupportedIsubOperand {
    static constexpr std::uint32_t code = 617;
    std::string type_name;
  };

  // Several alternatives have identical fields, such as `NotAnExpression` and `NotACallable`, so
  // the type alone tells them apart. A default-constructed record holds the first alternative,
  // code 600 with an empty type name; it does not mean "no error".
  std::variant<NotAnExpression, InvalidTupleOfExpressions, CallableWithoutArguments, InvalidAxes,
               UnexpectedExtraArguments, AxisWithBinaryFold, FoldArgumentCount, RangeArgumentCount,
               InvalidPlaceholderDtype, NotACallable, InvalidDictKeyValue, BoolCastUnsupported,
               IsSameUnsupportedType, IsSameTypeMismatch, IsSameElementMismatch,
               IsSameLengthMismatch, UnsupportedIaddOperand, UnsupportedIsubOperand>
      value;
};

std::string argument_error_message(const ArgumentErrorMessage& error);
DiagnosticCode argument_error_code(const ArgumentErrorMessage& error);
PyExceptionKind argument_error_kind(const ArgumentErrorMessage& error);

}  // namespace bq::diagnostics
