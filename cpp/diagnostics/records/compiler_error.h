// The error of the instance compiler and of the evaluation it drives: own variants (CE 0-21)
// and variants that carry the error of another layer unchanged. Records of the layers above
// (placeholder declarations, evaluated values) are held as they are (held_record.h); a
// decision variable's domain in its message text and both layouts of its debug form
// (domain_text.h).
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "ast/leaf.h"
#include "ast/operators.h"
#include "ast/src_span.h"
#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"
#include "diagnostics/catalogue/py_exception_kind.h"
#include "diagnostics/records/carried.h"
#include "diagnostics/records/declarations.h"
#include "diagnostics/records/domain_text.h"
#include "diagnostics/records/held_record.h"
#include "diagnostics/records/item_ref.h"
#include "diagnostics/records/record_members.h"
#include "support/interner.h"
#include "support/subscript_key.h"

namespace bq::diagnostics {

// Holds one compiler failure as a variant with two sorts of alternatives. The compiler's own
// failures each declare a code and an exception kind next to the data for their message. The
// carriers at the end hold another layer's error through `Carried` and declare no code, and only
// some of them fix an exception kind. Code that handles the variant generically must therefore
// treat the two sorts differently. The functions after the struct take the whole record and give
// its text, code, internal flag and exception kind.
struct CompilerErrorMessage {
  static constexpr char prefix[] = "CE";
  struct DanglingBoundVariable {
    // Zero is a real code here, so it cannot serve as a marker for "no code".
    static constexpr std::uint32_t code = 0;
    // The kind is set per alternative because it varies within this family, unlike in
    // `ArgumentErrorMessage`, where one kind covers the whole struct.
    static constexpr PyExceptionKind raised_as = PyExceptionKind::RuntimeError;
    ast::BoundVar index;
    ast::SrcSpan loc;
  };
  struct MissingPlaceholderValue {
    static constexpr std::uint32_t code = 1;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::CompileError;
    support::Symbol name;
    HeldRef spec;  // the placeholder's declaration
  };
  struct UndefinedInstanceValue {
    static constexpr std::uint32_t code = 2;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
    support::Symbol name;
    std::vector<std::string> candidates;
  };
  struct MissingCategoryLabel {
    static constexpr std::uint32_t code = 3;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::CompileError;
    std::string name;
  };
  struct ConflictingNameWithNonPlaceholder {
    static constexpr std::uint32_t code = 4;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
    support::Symbol name;
    // The braces value-initialize the enum, so an unset kind is zero instead of indeterminate.
    NamespaceItemKind kind{};
  };
  struct CyclicParameterDependency {
    static constexpr std::uint32_t code = 5;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
    std::vector<ItemRef> cycle;
  };
  struct InvalidApplication {
    static constexpr std::uint32_t code = 6;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::CompileError;
    HeldRef head;  // an evaluated value
    ast::SrcSpan loc;
  };
  struct Impossible {
    static constexpr std::uint32_t code = 7;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::RuntimeError;
    std::string message;
  };
  struct IndexOutOfBound {
    static constexpr std::uint32_t code = 8;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
    // Signed, unlike `dim` and `size`, so a negative index can be reported as it was given, for
    // example -4 against a size of 3. Mind the sign when comparing it with the unsigned `size`.
    std::int64_t index = 0;
    std::uint64_t dim = 0;
    std::uint64_t size = 0;
  };
  struct JaggedSubscriptOutOfBound {
    static constexpr std::uint32_t code = 9;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
    // Holds a list of subscripts instead of one index with its dimension and size, as
    // `IndexOutOfBound` does.
    std::vector<HeldRef> subscripts;  // evaluated values
  };
  struct StepCannotBeZero {
    static constexpr std::uint32_t code = 10;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    std::string construct;
  };
  struct EmptyFold {
    static constexpr std::uint32_t code = 11;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    // The trailing underscore is needed because `operator` is a C++ keyword.
    ast::OverloadedFoldOp operator_{};
  };
  struct JsonSerializeError {
    static constexpr std::uint32_t code = 12;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::RuntimeError;
    // The failure is kept as text only, so no structured cause can be recovered from this record.
    // The same holds for the two Ommx alternatives.
    std::string text;
  };
  struct OmmxError {
    static constexpr std::uint32_t code = 13;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::CompileError;
    std::string text;
  };
  struct LenAtExceedsDimension {
    static constexpr std::uint32_t code = 14;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    // Unsigned, so a negative index cannot be represented here, in contrast to `IndexOutOfBound`.
    std::uint64_t index = 0;
    std::uint64_t shape_len = 0;
  };
  struct PositiveLenAtOnJaggedArray {
    static constexpr std::uint32_t code = 15;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    std::uint64_t index = 0;
  };
  struct InvalidDictKey {
    static constexpr std::uint32_t code = 16;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    HeldRef value;  // an evaluated value
  };
  struct UndefinedFixedVariable {
    static constexpr std::uint32_t code = 17;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
    // A list, so one error can report several names at once.
    std::vector<std::string> names;
  };
  // The most complete of three related fixed-value errors: it has both the subscript used and the
  // domain it is checked against. The scalar-for-indexed case has a domain but no subscript, and
  // the subscripted-for-scalar case has a subscript but no domain.
  struct FixedValueOutOfDomain {
    static constexpr std::uint32_t code = 18;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    std::string name;
    double value = 0;
    support::Subscript subscript;
    DomainText domain;  // message text "shape `(2,3)`" or "keys `...`"
  };
  struct OmmxConstraintHintError {
    static constexpr std::uint32_t code = 19;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::CompileError;
    std::string text;
  };
  struct ScalarFixedValueForIndexedVariable {
    static constexpr std::uint32_t code = 20;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    std::string name;
    double value = 0;
    DomainText domain;  // as in FixedValueOutOfDomain
  };
  struct SubscriptedFixedValueForScalarVariable {
    static constexpr std::uint32_t code = 21;
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    std::string name;
    double value = 0;
    support::Subscript subscript;
  };
  // First of the nine carriers. It has no `code` member, so reading `code` from every alternative
  // alike would not compile.
  struct TensorError {
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    Carried<DelayedArrayError> error;
  };
  // Declares no exception kind either, so this type alone does not settle what is raised. The
  // carriers for constraint detection, instance generation and conversion are the same in this
  // respect.
  struct DVarNamespaceError {
    // The `diagnostics::` qualifier is essential: inside this struct the bare name means the
    // struct itself, and the field would carry its own carrier.
    Carried<diagnostics::DVarNamespaceError> error;
  };
  struct ConstraintNamespaceError {
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
    Carried<ConstraintNamespaceErrorMessage> error;
  };
  struct ConstraintDetectionError {
    Carried<ConstraintDetectionErrorMessage> error;
  };
  struct JaggedArrayError {
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ValueError;
    // Qualified for the same reason as in `DVarNamespaceError`.
    Carried<diagnostics::JaggedArrayError> error;
  };
  struct InstanceGenerationError {
    Carried<InstanceGenerationErrorMessage> error;
  };
  struct NamespaceError {
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModelingError;
    Carried<NamespaceErrorMessage> error;
  };
  struct TypeError {
    // A different kind from the `BuiltinTypeError` that `ArgumentErrorMessage` uses, so the two
    // type errors must not be merged.
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModuleTypeError;
    Carried<TypeErrorMessage> error;
  };
  struct ConversionError {
    Carried<ast::ConversionError> error;
  };

  using Variant = std::variant<
      DanglingBoundVariable, MissingPlaceholderValue, UndefinedInstanceValue, MissingCategoryLabel,
      ConflictingNameWithNonPlaceholder, CyclicParameterDependency, InvalidApplication, Impossible,
      IndexOutOfBound, JaggedSubscriptOutOfBound, StepCannotBeZero, EmptyFold, JsonSerializeError,
      OmmxError, LenAtExceedsDimension, PositiveLenAtOnJaggedArray, InvalidDictKey,
      UndefinedFixedVariable, FixedValueOutOfDomain, OmmxConstraintHintError,
      ScalarFixedValueForIndexedVariable, SubscriptedFixedValueForScalarVariable, TensorError,
      DVarNamespaceError, ConstraintNamespaceError, ConstraintDetectionError, JaggedArrayError,
      InstanceGenerationError, NamespaceError, TypeError, ConversionError>;
  // The 22 own alternatives stand in code order, so index and code agree (`EmptyFold` is 11 in
  // both), and the carriers follow from index 22. The codes are separate constants, so a new own
  // alternative belongs before `TensorError` to keep the two in step.
  Variant value;

  BQ_DECLARE_RECORD_MEMBERS(CompilerErrorMessage);
};

std::string compiler_error_message(const CompilerErrorMessage& error);
DiagnosticCode compiler_error_code(const CompilerErrorMessage& error);
bool compiler_error_is_internal(const CompilerErrorMessage& error);
// Returns an exception kind despite the word "category"; `argument_error_kind` is the counterpart
// for argument errors.
PyExceptionKind compiler_error_category(const CompilerErrorMessage& error);

}  // namespace bq::diagnostics
