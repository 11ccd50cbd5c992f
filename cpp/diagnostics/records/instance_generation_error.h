// Failures of random instance generation (IG 0-4) and its call-stack items. Declarations,
// ranges and element specifications are held in their text forms.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"
#include "diagnostics/catalogue/py_exception_kind.h"
#include "diagnostics/records/carried.h"
#include "diagnostics/records/declarations.h"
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
    std::string range;
    std::string dtype;
  };
  struct EmptySizeRangeInRandomGeneration {
    static constexpr std::uint32_t code = 3;
    std::string range;
  };
  struct MissingPlaceholderSchema {
    static constexpr std::uint32_t code = 4;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::CompileError;
    support::Symbol name;
    std::string spec;
  };
  struct GeneratedInvalidValue {
    Carried<ast::ConversionError> error;
  };

  std::variant<EmptyRangeNatTypeInRandomGeneration, EmptyCategoryLabelTypeInRandomGeneration,
               EmptyValueRangeInRandomGeneration, EmptySizeRangeInRandomGeneration,
               MissingPlaceholderSchema, GeneratedInvalidValue>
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
    std::string type_;
  };  // the element specification's text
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
