// The error of the instance compiler and of the evaluation it drives: 22 own variants (CE 0-21)
// and nine that carry the error of another layer unchanged. Values that other layers print
// (placeholder declarations, evaluated values, subscripts, domains) are held in their texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ast/conversion_error.h"
#include "ast/leaf.h"
#include "ast/src_span.h"
#include "diagnostics/constraint_detection_error.h"
#include "diagnostics/constraint_namespace_error.h"
#include "diagnostics/delayed_array_error.h"
#include "diagnostics/diagnostic_code.h"
#include "diagnostics/dvar_namespace_error.h"
#include "diagnostics/instance_generation_error.h"
#include "diagnostics/namespace_error.h"
#include "diagnostics/py_exception_kind.h"
#include "diagnostics/type_error.h"
#include "support/interner.h"

namespace bq::diag {

// One record holds exactly one alternative in `value`, and the four functions below read the text,
// code, internal flag and Python class from whichever is held. An alternative with no `error`
// member has its own args_of overload in compiler_errors.cpp, which supplies the values for its
// message template.
struct CompilerErrorMessage {
  struct DanglingBoundVariable { ast::BoundVar index; ast::SrcSpan loc; };
  struct MissingPlaceholderValue { support::Symbol name; std::string spec; };
  // `candidates` may be empty: the message then says that the model accepts no instance data
  // instead of listing expected names.
  struct UndefinedInstanceValue { support::Symbol name; std::vector<std::string> candidates; };
  struct MissingCategoryLabel { std::string name; };
  struct ConflictingNameWithNonPlaceholder { support::Symbol name; NamespaceItemKind kind{}; };
  // The entries are shown in stored order, joined by arrows, so the order of the vector is the
  // path the reader sees.
  struct CyclicParameterDependency { std::vector<std::string> cycle; };
  struct InvalidApplication { std::string head; ast::SrcSpan loc; };
  struct Impossible { std::string message; };
  // `index` is signed while `dim` and `size` are unsigned, so a negative index can be reported as
  // it was given.
  struct IndexOutOfBound { std::int64_t index = 0; std::uint64_t dim = 0; std::uint64_t size = 0; };
  struct JaggedSubscriptOutOfBound { std::vector<std::string> subscripts; };
  struct StepCannotBeZero { std::string construct; };
  // The trailing underscore is needed because `operator` is a C++ keyword.
  struct EmptyFold { ast::OverloadedFoldOp operator_{}; };
  struct JsonSerializeError { std::string text; };
  struct OmmxError { std::string text; };
  struct LenAtExceedsDimension { std::uint64_t index = 0; std::uint64_t shape_len = 0; };
  struct PositiveLenAtOnJaggedArray { std::uint64_t index = 0; };
  struct InvalidDictKey { std::string value; };
  struct UndefinedFixedVariable { std::vector<std::string> names; };
  // An indexed variable's value: the message shows `subscript` and `domain` as two positional
  // values, in that order.
  struct FixedValueOutOfDomain {
    std::string name;
    std::string value;
    std::vector<std::string> subscript;
    std::string domain;  // "shape `(2,3)`" or "keys `...`"
  };
  struct OmmxConstraintHintError { std::string text; };
  // There is no subscript to show here, so the message has only the name, the value and the
  // domain.
  struct ScalarFixedValueForIndexedVariable { std::string name; std::string value; std::string domain; };
  struct SubscriptedFixedValueForScalarVariable {
    std::string name;
    std::string value;
    std::vector<std::string> subscript;
  };
  // From here on the alternatives wrap another layer's error in `error`. The code and message come
  // from that inner error, so these need no template values of their own.
  struct TensorError { DelayedArrayError error; };
  // The namespace qualifier is required: inside this struct the bare name means the struct itself,
  // which is still incomplete. The same holds for JaggedArrayError and ConversionError below.
  struct DVarNamespaceError { diag::DVarNamespaceError error; };
  struct ConstraintNamespaceError { ConstraintNamespaceErrorMessage error; };
  struct ConstraintDetectionError { ConstraintDetectionErrorMessage error; };
  struct JaggedArrayError { diag::JaggedArrayError error; };
  struct InstanceGenerationError { InstanceGenerationErrorMessage error; };
  struct NamespaceError { NamespaceErrorMessage error; };
  struct TypeError { TypeErrorMessage error; };
  struct ConversionError { ast::ConversionError error; };

  // An alternative has to be listed here as well as declared above, or the record cannot hold it.
  std::variant<DanglingBoundVariable, MissingPlaceholderValue, UndefinedInstanceValue,
               MissingCategoryLabel, ConflictingNameWithNonPlaceholder, CyclicParameterDependency,
               InvalidApplication, Impossible, IndexOutOfBound, JaggedSubscriptOutOfBound,
               StepCannotBeZero, EmptyFold, JsonSerializeError, OmmxError, LenAtExceedsDimension,
               PositiveLenAtOnJaggedArray, InvalidDictKey, UndefinedFixedVariable,
               FixedValueOutOfDomain, OmmxConstraintHintError, ScalarFixedValueForIndexedVariable,
               SubscriptedFixedValueForScalarVariable, TensorError, DVarNamespaceError,
               ConstraintNamespaceError, ConstraintDetectionError, JaggedArrayError,
               InstanceGenerationError, NamespaceError, TypeError, ConversionError>
      value;
};

std::string compiler_error_message(const CompilerErrorMessage& error);
DiagnosticCode compiler_error_code(const CompilerErrorMessage& error);
// Decided from the code alone, so a wrapped error is internal exactly when its own code is.
bool compiler_error_is_internal(const CompilerErrorMessage& error);
PyExceptionKind compiler_error_category(const CompilerErrorMessage& error);

}  // namespace bq::diag
