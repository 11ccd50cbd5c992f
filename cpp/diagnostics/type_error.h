// The type checker's error (TE 0-24, and the wrapped conversion error with TE 500-509).
// Variants in declaration order; the position is the catalogue code of the first 25.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ast/conversion_error.h"
#include "ast/leaf.h"
#include "ast/src_span.h"
#include "diagnostics/diagnostic_code.h"
#include "diagnostics/term_refs.h"
#include "support/interner.h"

namespace bq::diag {

// One dimension of an array type: absent when the dimension is not given.
using ShapeEntry = std::optional<LocatedTypeRef>;
using DictEntryRefs = std::vector<std::pair<TypedExprRef, TypedExprRef>>;

struct MismatchedTerm {
  std::string rendered;
  ast::SrcSpan loc;
};

struct TypeErrorMessage {
  struct DanglingBoundVar { ast::BoundVar bvar; ast::SrcSpan loc; };
  struct LenAtExceedsDimension { std::uint64_t index = 0; std::vector<ShapeEntry> shape; ast::SrcSpan loc; };
  struct NonZeroLenAtJagged { std::uint64_t index = 0; ast::SrcSpan loc; };
  struct ShapeNotSupportedForJagged { ast::SrcSpan loc; };
  struct TypeMismatch {
    std::string expected;
    std::string actual;
    std::optional<MismatchedTerm> term;
    ast::SrcSpan loc;
  };
  struct UnboundVariable { support::Symbol name; ast::SrcSpan loc; };
  // The expression of either phase: exactly one of the two is set.
  struct CouldNotInferType { LatexExprRef expr; TypedExprRef typed_expr; ast::SrcSpan loc; };
  struct CouldNotInferEmptyListType { std::vector<TypedExprRef> expr; ast::SrcSpan loc; };
  struct CouldNotInferEmptyDictType { DictEntryRefs expr; ast::SrcSpan loc; };
  struct IncompatibleTypesForList {
    std::vector<TypedExprRef> expr;
    std::vector<TypeRef> types;
    ast::SrcSpan loc;
  };
  struct IncompatibleTypesForDict {
    DictEntryRefs expr;
    std::vector<std::pair<TypeRef, TypeRef>> types;
    ast::SrcSpan loc;
  };
  struct IncompatibleTypes { TypeRef type1; TypeRef type2; ast::SrcSpan loc; };
  struct ExpectedFunction { std::string got; std::vector<TypeRef> arg_types; ast::SrcSpan loc; };
  struct ExpectedDict { TypeRef ty; LatexExprRef expression; ast::SrcSpan loc; };
  struct InstanceNotFound { std::string kind; TypeRef type_; ast::SrcSpan loc; };
  struct BinaryInstanceNotFound { std::string kind; TypeRef type1; TypeRef type2; ast::SrcSpan loc; };
  struct InvalidDimension { std::string expected; TypeRef dim; ast::SrcSpan loc; };
  struct NotSubscriptable { TypeRef type_; ast::SrcSpan loc; };
  struct DimensionMismatch {
    std::vector<ShapeEntry> shape;
    std::vector<TypeRef> subscript;
    ast::SrcSpan loc;
  };
  struct FirstDimensionMismatch { std::uint64_t expected = 0; std::uint64_t actual = 0; ast::SrcSpan loc; };
  struct InvalidAxis { std::uint64_t axis = 0; std::uint64_t ndim = 0; ast::SrcSpan loc; };
  struct DuplicateAxis { std::uint64_t axis = 0; ast::SrcSpan loc; };
  struct Impossible { std::string message; };
  struct CouldNotInferFunction { LocatedTypeRef domain; LocatedTypeRef codomain; };
  struct DanglingFVarInPattern { support::Symbol name; PatternRef pattern; ast::SrcSpan loc; };
  struct ConversionError { ast::ConversionError error; };

  std::variant<DanglingBoundVar, LenAtExceedsDimension, NonZeroLenAtJagged,
               ShapeNotSupportedForJagged, TypeMismatch, UnboundVariable, CouldNotInferType,
               CouldNotInferEmptyListType, CouldNotInferEmptyDictType, IncompatibleTypesForList,
               IncompatibleTypesForDict, IncompatibleTypes, ExpectedFunction, ExpectedDict,
               InstanceNotFound, BinaryInstanceNotFound, InvalidDimension, NotSubscriptable,
               DimensionMismatch, FirstDimensionMismatch, InvalidAxis, DuplicateAxis, Impossible,
               CouldNotInferFunction, DanglingFVarInPattern, ConversionError>
      value;
};

// The message: the variant's catalogue template with its fields in their text forms; a
// wrapped conversion error shows its own message.
std::string type_error_message(const TypeErrorMessage& error);

// TE and the variant's position; a wrapped conversion error takes its own code (500-509).
DiagnosticCode typing_error_code(const TypeErrorMessage& error);
DiagnosticCode conversion_error_code(const ast::ConversionError& error);

}  // namespace bq::diag
