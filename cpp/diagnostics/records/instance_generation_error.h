// Failures of random instance generation (IG 0-4) and its call-stack items. Records of the
// layers above (hint ranges, element types, placeholder declarations) are held as they are
// (held_record.h): messages show their printed forms, debug forms their own.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"
#include "diagnostics/catalogue/py_exception_kind.h"
#include "diagnostics/records/carried.h"
#include "diagnostics/records/declarations.h"
#include "diagnostics/records/held_record.h"
#include "support/interner.h"

namespace bq::diagnostics {

struct InstanceGenerationErrorMessage {
  static constexpr char prefix[] = "IG";
  static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
  struct EmptyRangeNatTypeInRandomGeneration {
    static constexpr std::uint32_t code = 0;
    std::optional<std::string> expression;
  };
  struct EmptyCategoryLabelTypeInRandomGeneration {
    static constexpr std::uint32_t code = 1;
    std::string name;
  };
  struct EmptyValueRangeInRandomGeneration {
    static constexpr std::uint32_t code = 2;
    HeldRef range;  // the value-range hint
    HeldRef dtype;  // the element type being drawn
  };
  struct EmptySizeRangeInRandomGeneration {
    static constexpr std::uint32_t code = 3;
    HeldRef range;  // the size-range hint
  };
  struct MissingPlaceholderSchema {
    static constexpr std::uint32_t code = 4;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::CompileError;
    support::Symbol name;
    HeldRef spec;  // the placeholder's declaration
  };
  struct GeneratedInvalidValue {
    Carried<ast::ConversionError> error;
  };
  // A dictionary placeholder whose declared keys have no end (strings, integers, naturals).
  struct UnboundedDictKeysInRandomGeneration {
    static constexpr std::uint32_t code = 5;
    support::Symbol name;  // the placeholder
    std::string keys;      // its key set as declarations print it
  };

  std::variant<EmptyRangeNatTypeInRandomGeneration, EmptyCategoryLabelTypeInRandomGeneration,
               EmptyValueRangeInRandomGeneration, EmptySizeRangeInRandomGeneration,
               MissingPlaceholderSchema, GeneratedInvalidValue, UnboundedDictKeysInRandomGeneration>
      value;
};

std::string instance_generation_error_message(const InstanceGenerationErrorMessage& error);
DiagnosticCode instance_generation_error_code(const InstanceGenerationErrorMessage& error);
PyExceptionKind instance_generation_error_kind(const InstanceGenerationErrorMessage& error);

struct GenerationCallStackItem {
  struct GenerateRandomData {};
  struct GenerateCategoryLabel {
    std::string name;
  };
  struct GeneratePlaceholderValue {};
  struct GenerateElement {
    HeldRef type_;  // the element type being drawn
  };
  struct GenerateArray {};
  struct GenerateJaggedArray {};
  struct GeneratePartialDict {};
  struct GenerateTotalDict {};
  struct GenerateDictKey {};

  std::variant<GenerateRandomData, GenerateCategoryLabel, GeneratePlaceholderValue, GenerateElement,
               GenerateArray, GenerateJaggedArray, GeneratePartialDict, GenerateTotalDict,
               GenerateDictKey>
      value;
};

std::string generation_item_text(const GenerationCallStackItem& item);

}  // namespace bq::diagnostics
