// One step of typing, the call-stack item of typing errors. Each frame owns shared copies of
// what it shows; its text and location are what the traceback of a typing error lists.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ast/leaf.h"
#include "ast/located.h"
#include "ast/operators.h"
#include "ast/src_span.h"
#include "diagnostics/records/record_members.h"
#include "diagnostics/records/term_refs.h"

namespace bq::diagnostics {

// Describes one typing step as the active alternative of `value`. The frames gather in a typing
// error's call stack, innermost first, and typing_frame_text and typing_frame_location turn each
// into a traceback entry. Several alternatives have identical fields (CheckToBool, CheckFoldable,
// CheckFunctor and CheckEnumerate), so the alternative itself, and not its data, tells which step
// it was.
struct TypingFrame {
  struct Check {
    // No `loc` here: the position has to come from a located term. Alternatives whose terms carry
    // no span, such as CheckTerm, store one of their own.
    LatexExprRef expression;
    LocatedTypeRef type_;
  };
  struct CheckTerm {
    std::string expression;
    std::string type_;
    ast::SrcSpan loc;
  };
  struct CheckTuple {
    std::vector<TypedExprRef> components;
    TypeRef type_;
    ast::SrcSpan loc;
  };
  struct Infer {
    LatexExprRef expression;
    std::vector<TypeRef> arguments;
  };
  struct InferArrow {
    LatexExprRef expression;
    LocatedTypeRef domain_type;
  };
  struct InferSupertype {
    TypeRef input;
    std::vector<TypeRef> arg_types;
    ast::SrcSpan loc;
  };
  struct ConvertType {
    LocatedLatexTypeRef original_type;
  };
  struct CheckToBool {
    TypeRef type_;
    ast::SrcSpan loc;
  };
  struct CheckFoldable {
    TypeRef type_;
    ast::SrcSpan loc;
  };
  struct CheckFunctor {
    TypeRef type_;
    ast::SrcSpan loc;
  };
  struct CheckSubscript {
    TypeRef body_type;
    std::vector<TypedExprRef> index_types;
    ast::SrcSpan loc;
  };
  struct CheckNumericFold {
    // The trailing underscore is needed because `operator` is a C++ keyword.
    ast::OverloadedFoldOp operator_;
    TypeRef type_;
    ast::SrcSpan loc;
  };
  struct CheckTensorFold {
    ast::OverloadedFoldOp operator_;
    TypeRef body;
    // No value and an empty vector are different states: the first means no axis list at all, the
    // second a list with no entries. Each axis number keeps its own span.
    std::optional<std::vector<ast::Located<std::uint64_t>>> axis;
    ast::SrcSpan loc;
  };
  struct CheckMonoid {
    // The type comes before the operator, the reverse of CheckNumericFold, so positional
    // initializers cannot be copied between the two.
    TypeRef type_;
    ast::OverloadedFoldOp operator_;
    ast::SrcSpan loc;
  };
  struct CheckComparison {
    // Left and right have the same type, so exchanging them compiles and only shows up as wrong
    // text.
    TypeRef lhs_type;
    TypeRef rhs_type;
    ast::ComparisonOp operator_;
    ast::SrcSpan loc;
  };
  struct CheckBinaryLogicalOp {
    TypeRef lhs_type;
    TypeRef rhs_type;
    ast::BinaryLogicalOp operator_;
    ast::SrcSpan loc;
  };
  struct CheckBinaryNumericOp {
    TypeRef lhs_type;
    TypeRef rhs_type;
    ast::BinaryNumericOp operator_;
    ast::SrcSpan loc;
  };
  struct CheckUnaryLogicalOp {
    TypeRef type_;
    ast::UnaryLogicalOp operator_;
    ast::SrcSpan loc;
  };
  struct CheckUnaryNumericOp {
    TypeRef type_;
    ast::UnaryNumericOp operator_;
    ast::SrcSpan loc;
  };
  struct CheckTensorLikeOp {
    TypeRef type_;
    // An initializer that leaves out the operator gets `shape`; a step for another operator must
    // set it.
    ast::ShapeOp operator_ = ast::ShapeOp::shape();
    ast::SrcSpan loc;
  };
  struct CheckRows {
    TypeRef type_;
    TypedExprRef array;
    ast::SrcSpan loc;
  };
  struct CheckIndices {
    TypeRef type_;
    TypedExprRef array;
    ast::SrcSpan loc;
  };
  struct CheckEnumerate {
    TypeRef type_;
    ast::SrcSpan loc;
  };
  struct CheckNDEnumerate {
    TypeRef type_;
    TypedExprRef array;
    ast::SrcSpan loc;
  };
  struct InferOrder {
    LatexExprRef arg;
    ast::SrcSpan loc;
  };
  struct CheckPattern {
    PatternRef pat;
    LocatedTypeRef ty;
  };

  using Variant =
      std::variant<Check, CheckTerm, CheckTuple, Infer, InferArrow, InferSupertype, ConvertType,
                   CheckToBool, CheckFoldable, CheckFunctor, CheckSubscript, CheckNumericFold,
                   CheckTensorFold, CheckMonoid, CheckComparison, CheckBinaryLogicalOp,
                   CheckBinaryNumericOp, CheckUnaryLogicalOp, CheckUnaryNumericOp,
                   CheckTensorLikeOp, CheckRows, CheckIndices, CheckEnumerate, CheckNDEnumerate,
                   InferOrder, CheckPattern>;
  // A default-constructed frame holds a Check with null references, which must not be
  // dereferenced.
  Variant value;

  // The moves are noexcept, which lets a growing std::vector of frames move its elements;
  // otherwise it would copy each frame, with its strings and vectors.
  BQ_DECLARE_RECORD_MEMBERS(TypingFrame);
};

// What the step did, e.g. "checking if type `float` can be folded"; never ends with a stop.
std::string typing_frame_text(const TypingFrame& frame);

// The span of the expression the step works on, or its own `loc`; may be NoSrcSpan.
ast::SrcSpan typing_frame_location(const TypingFrame& frame);

}  // namespace bq::diagnostics
