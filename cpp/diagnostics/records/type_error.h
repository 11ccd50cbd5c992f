// The type checker's error (TE 0-24, and the wrapped conversion error with TE 500-509). Each
// alternative declares its own code (diagnostics/catalogue/error_identity.h); raised as the
// module's TypeError.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ast/leaf.h"
#include "ast/src_span.h"
#include "diagnostics/catalogue/diagnostic_code.h"
#include "diagnostics/catalogue/error_identity.h"
#include "diagnostics/records/carried.h"
#include "diagnostics/records/declarations.h"
#include "diagnostics/records/record_members.h"
#include "diagnostics/records/term_refs.h"
#include "support/interner.h"

namespace bq::diagnostics {

// The term a TypeMismatch is about, kept as finished text with its own span, so the record needs
// no reference to the tree it came from.
struct MismatchedTerm {
  std::string rendered;
  ast::SrcSpan loc;
};

// Holds one typing error as the active alternative of `value`. The prefix and the exception class
// are declared once for the whole record, while each numbered alternative declares its code and
// the terms, types and spans its message shows. Codes 0 to 24 equal the alternative's index in the
// variant; ConversionError, at index 25, declares no code because the wrapped error supplies it.
// The tree references are shared and const, so copying an error copies pointers and not trees.
struct TypeErrorMessage {
  static constexpr char prefix[] = "TE";
  static constexpr PyExceptionKind raised_as = PyExceptionKind::ModuleTypeError;
  struct DanglingBoundVar {
    static constexpr std::uint32_t code = 0;
    ast::BoundVar bvar;
    ast::SrcSpan loc;
  };
  struct LenAtExceedsDimension {
    static constexpr std::uint32_t code = 1;
    std::uint64_t index = 0;
    // An entry without a value is a dimension that was not given, so check each one before
    // dereferencing it.
    std::vector<ShapeEntry> shape;
    ast::SrcSpan loc;
  };
  struct NonZeroLenAtJagged {
    static constexpr std::uint32_t code = 2;
    std::uint64_t index = 0;
    ast::SrcSpan loc;
  };
  struct ShapeNotSupportedForJagged {
    static constexpr std::uint32_t code = 3;
    ast::SrcSpan loc;
  };
  struct TypeMismatch {
    static constexpr std::uint32_t code = 4;
    // The types are stored as text here, unlike in IncompatibleTypes, which keeps references to
    // them.
    std::string expected;
    std::string actual;
    // Left empty when the mismatch has no term to show; `loc` is there either way.
    std::optional<MismatchedTerm> term;
    ast::SrcSpan loc;
  };
  struct UnboundVariable {
    static constexpr std::uint32_t code = 5;
    support::Symbol name;
    ast::SrcSpan loc;
  };
  // The expression of either phase: exactly one of the two is set.
  struct CouldNotInferType {
    static constexpr std::uint32_t code = 6;
    LatexExprRef expr;
    TypedExprRef typed_expr;
    ast::SrcSpan loc;
  };
  struct CouldNotInferEmptyListType {
    static constexpr std::uint32_t code = 7;
    std::vector<TypedExprRef> expr;
    ast::SrcSpan loc;
  };
  struct CouldNotInferEmptyDictType {
    static constexpr std::uint32_t code = 8;
    // Keys and values stay paired in one vector, so an entry cannot lose its counterpart.
    DictEntryRefs expr;
    ast::SrcSpan loc;
  };
  struct IncompatibleTypesForList {
    static constexpr std::uint32_t code = 9;
    std::vector<TypedExprRef> expr;
    std::vector<TypeRef> types;
    ast::SrcSpan loc;
  };
  struct IncompatibleTypesForDict {
    static constexpr std::uint32_t code = 10;
    DictEntryRefs expr;
    std::vector<std::pair<TypeRef, TypeRef>> types;
    ast::SrcSpan loc;
  };
  struct IncompatibleTypes {
    static constexpr std::uint32_t code = 11;
    // Both operands have the same type, so their order is kept by position alone; exchanging them
    // compiles.
    TypeRef type1;
    TypeRef type2;
    ast::SrcSpan loc;
  };
  struct ExpectedFunction {
    static constexpr std::uint32_t code = 12;
    std::string got;
    std::vector<TypeRef> arg_types;
    ast::SrcSpan loc;
  };
  struct ExpectedDict {
    static constexpr std::uint32_t code = 13;
    TypeRef ty;
    LatexExprRef expression;
    ast::SrcSpan loc;
  };
  struct InstanceNotFound {
    static constexpr std::uint32_t code = 14;
    std::string kind;
    TypeRef type_;
    ast::SrcSpan loc;
  };
  struct BinaryInstanceNotFound {
    static constexpr std::uint32_t code = 15;
    std::string kind;
    TypeRef type1;
    TypeRef type2;
    ast::SrcSpan loc;
  };
  struct InvalidDimension {
    static constexpr std::uint32_t code = 16;
    std::string expected;
    TypeRef dim;
    ast::SrcSpan loc;
  };
  struct NotSubscriptable {
    static constexpr std::uint32_t code = 17;
    TypeRef type_;
    ast::SrcSpan loc;
  };
  struct DimensionMismatch {
    static constexpr std::uint32_t code = 18;
    // The shape may have absent entries, while each subscript entry is a plain TypeRef; the two
    // vectors can differ in length.
    std::vector<ShapeEntry> shape;
    std::vector<TypeRef> subscript;
    ast::SrcSpan loc;
  };
  struct FirstDimensionMismatch {
    static constexpr std::uint32_t code = 19;
    std::uint64_t expected = 0;
    std::uint64_t actual = 0;
    ast::SrcSpan loc;
  };
  struct InvalidAxis {
    static constexpr std::uint32_t code = 20;
    // Unsigned, like `ndim`: a negative Python axis must be normalised before it is stored, since
    // -1 would become 18446744073709551615.
    std::uint64_t axis = 0;
    std::uint64_t ndim = 0;
    ast::SrcSpan loc;
  };
  struct DuplicateAxis {
    static constexpr std::uint32_t code = 21;
    std::uint64_t axis = 0;
    ast::SrcSpan loc;
  };
  struct Impossible {
    static constexpr std::uint32_t code = 22;
    // The message is the only field: this alternative has no span, so any location in a report has
    // to come from the call stack.
    std::string message;
  };
  struct CouldNotInferFunction {
    static constexpr std::uint32_t code = 23;
    // There is no separate `loc`; both references point to ast::Located types.
    LocatedTypeRef domain;
    LocatedTypeRef codomain;
  };
  struct DanglingFVarInPattern {
    static constexpr std::uint32_t code = 24;
    support::Symbol name;
    PatternRef pattern;
    ast::SrcSpan loc;
  };
  struct ConversionError {
    static constexpr PyExceptionKind raised_as = PyExceptionKind::ModuleTypeError;
    // The `ast::` qualifier is needed: inside this struct the plain name ConversionError means the
    // struct itself.
    Carried<ast::ConversionError> error;
  };

  using Variant =
      std::variant<DanglingBoundVar, LenAtExceedsDimension, NonZeroLenAtJagged,
                   ShapeNotSupportedForJagged, TypeMismatch, UnboundVariable, CouldNotInferType,
                   CouldNotInferEmptyListType, CouldNotInferEmptyDictType, IncompatibleTypesForList,
                   IncompatibleTypesForDict, IncompatibleTypes, ExpectedFunction, ExpectedDict,
                   InstanceNotFound, BinaryInstanceNotFound, InvalidDimension, NotSubscriptable,
                   DimensionMismatch, FirstDimensionMismatch, InvalidAxis, DuplicateAxis,
                   Impossible, CouldNotInferFunction, DanglingFVarInPattern, ConversionError>;
  // Code that handles every alternative must also handle the unnumbered ConversionError; reading a
  // static `code` from each of them would not compile.
  Variant value;

  // Must follow the Variant alias, which the constructor's constraint names. The implicit
  // constructor lets a function returning TypeErrorMessage return an alternative directly. Copies,
  // moves and the destructor are only declared here, so a program that uses them must link the
  // .cpp with the matching BQ_DEFINE_RECORD_MEMBERS.
  BQ_DECLARE_RECORD_MEMBERS(TypeErrorMessage);
};

// The message: the variant's catalogue template with its fields in their text forms; a
// wrapped conversion error shows its own message.
std::string type_error_message(const TypeErrorMessage& error);

// TE and the code the alternative declares; a wrapped conversion error takes its own (500-509).
DiagnosticCode typing_error_code(const TypeErrorMessage& error);
// Takes the bare ast error, so its code can be found without wrapping it in a TypeErrorMessage
// first.
DiagnosticCode conversion_error_code(const ast::ConversionError& error);

}  // namespace bq::diagnostics
