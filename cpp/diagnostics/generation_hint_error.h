// Bad options for random data generation (IG 100-107).
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "diagnostics/diagnostic_code.h"
#include "diagnostics/py_exception_kind.h"

namespace bq::diag {

struct GenerationHintErrorMessage {
  struct InvalidInstanceDataHint { std::string type_name; };
  // kind is a plain pointer that the error does not own, so it must point at text that outlives
  // the error, such as a string literal.
  struct RangeStepNotOne { std::int64_t step = 0; const char* kind = "size"; };  // kind: "size" or "value"
  struct InvalidSizeRange { std::string type_name; };
  struct InvalidSizeRangeBounds { std::string range; };
  struct InvalidValueRangeDict { std::string reason; };
  struct InvalidValueRange { std::string type_name; };
  struct InvalidValueRangeBounds { std::string range; };
  struct InvalidSizeRangeDict { std::string reason; };

  // The index fixes the code: RangeStepNotOne at 1 is IG 101 and InvalidSizeRangeDict at 7 is IG
  // 107. Moving the last one up beside the other size alternatives would change its code and those
  // of the alternatives it passes.
  std::variant<InvalidInstanceDataHint, RangeStepNotOne, InvalidSizeRange, InvalidSizeRangeBounds,
               InvalidValueRangeDict, InvalidValueRange, InvalidValueRangeBounds,
               InvalidSizeRangeDict>
      value;
};

std::string generation_hint_error_message(const GenerationHintErrorMessage& error);
DiagnosticCode generation_hint_error_code(const GenerationHintErrorMessage& error);  // IG, 100 + position
PyExceptionKind generation_hint_error_kind(const GenerationHintErrorMessage& error);

}  // namespace bq::diag
