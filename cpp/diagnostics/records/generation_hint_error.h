// Bad options for random data generation (IG 100-107).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"
#include "diagnostics/catalogue/py_exception_kind.h"

namespace bq::diagnostics {

// Covers size and value options in parallel: 102 and 105 for a wrong type, 103 and 106 for bad
// bounds, 107 and 104 for a bad dictionary. There is no default exception on the struct, so each
// alternative must declare raised_as itself. InstanceGenerationErrorMessage shares the IG prefix
// and uses 0 to 5, which is why these numbers start at 100.
struct GenerationHintErrorMessage {
  static constexpr char prefix[] = "IG";
  struct InvalidInstanceDataHint {
    static constexpr std::uint32_t code = 100;
    // ValueError although the record keeps a type name; the other two alternatives with a
    // type_name, 102 and 105, declare BuiltinTypeError.
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    std::string type_name;
  };
  struct RangeStepNotOne {
    static constexpr std::uint32_t code = 101;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    // Signed, so a negative step is kept as given: a range from 10 down to 0 by -2 is recorded
    // with step -2.
    std::int64_t step = 0;
    // Not owned, so it must point to text that outlives the error; a literal does.
    const char* kind = "size";  // kind: "size" or "value"
  };
  struct InvalidSizeRange {
    static constexpr std::uint32_t code = 102;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::BuiltinTypeError;
    std::string type_name;
  };
  struct InvalidSizeRangeBounds {
    static constexpr std::uint32_t code = 103;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    // The range is kept as text, so the error does not depend on the object it came from.
    std::string range;
  };
  struct InvalidValueRangeDict {
    static constexpr std::uint32_t code = 104;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::BuiltinTypeError;
    std::string reason;
  };
  struct InvalidValueRange {
    static constexpr std::uint32_t code = 105;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::BuiltinTypeError;
    std::string type_name;
  };
  struct InvalidValueRangeBounds {
    static constexpr std::uint32_t code = 106;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    std::string range;
  };
  struct InvalidSizeRangeDict {
    static constexpr std::uint32_t code = 107;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::BuiltinTypeError;
    std::string reason;
  };

  std::variant<InvalidInstanceDataHint, RangeStepNotOne, InvalidSizeRange, InvalidSizeRangeBounds,
               InvalidValueRangeDict, InvalidValueRange, InvalidValueRangeBounds,
               InvalidSizeRangeDict>
      value;
};

std::string generation_hint_error_message(const GenerationHintErrorMessage& error);
DiagnosticCode generation_hint_error_code(const GenerationHintErrorMessage& error);
PyExceptionKind generation_hint_error_kind(const GenerationHintErrorMessage& error);

}  // namespace bq::diagnostics
