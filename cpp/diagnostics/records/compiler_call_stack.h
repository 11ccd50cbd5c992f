// One step of compilation or evaluation, the call-stack item of compiler errors. Model records
// that the compiler shows (declarations, constraints, problems, hints) are held as they are
// (held_record.h), with the span of the user's code the step works on.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include "ast/constraint_hint_name.h"
#include "ast/src_span.h"
#include "diagnostics/records/carried.h"
#include "diagnostics/records/constraint_namespace_error.h"
#include "diagnostics/records/declarations.h"
#include "diagnostics/records/held_record.h"
#include "diagnostics/records/record_members.h"
#include "diagnostics/records/term_refs.h"
#include "support/interner.h"

namespace bq::diagnostics {

struct CompilerCallStackItem {
  struct EvalExpr {
    std::string repr;
    ast::SrcSpan loc;
  };
  // The expression of either phase: exactly one of the two is set.
  struct EvalExprAs {
    PlainExprRef expr;
    LatexExprRef annotated_expr;
    TypeRef type_;
  };
  struct EvalAsFunction {
    LatexExprRef expr;
  };
  struct EvalBool {
    LatexExprRef expr;
  };
  struct CheckPlaceholderValue {
    support::Symbol name;
    ast::SrcSpan loc;
  };
  struct RegisterDVar {
    support::Symbol name;
    HeldRef dvar;  // the decision variable's declaration
    ast::SrcSpan loc;
  };
  struct EvalRangedConstraints {
    std::string name;
    ConstraintId id_start;
    LatexExprRef range;
    LatexExprRef body;
    ast::SrcSpan loc;
  };
  // The constraint and the problem with their spans: `Located { inner, src_span }`.
  struct EvalConstraints {
    HeldRef constraint;
    ast::SrcSpan src_span;
  };
  struct EvalProblem {
    HeldRef problem;
    ast::SrcSpan src_span;
  };
  struct EvalObjective {
    LatexExprRef objective;
  };
  struct EvalConstraintHints {
    std::uint64_t hints = 0;
    ast::SrcSpan loc;
  };
  struct EvalConstraintHint {
    ast::ConstraintHintName kind = ast::ConstraintHintName::OneHot;
    HeldRef hint;  // the detected hint
    ast::SrcSpan loc;
  };
  struct CreateCompiler {
    ast::SrcSpan loc;
  };
  struct TypingCallstackItem {
    Carried<TypingFrame> frame;
  };
  struct NamespaceCallstack {
    NamespaceCallStackItem item;
  };
  struct ConstraintDetectionCallstack {
    Carried<ConstraintDetectionCallStackItem> item;
  };
  struct InstanceGenerationCallstack {
    Carried<GenerationCallStackItem> item;
  };

  using Variant =
      std::variant<EvalExpr, EvalExprAs, EvalAsFunction, EvalBool, CheckPlaceholderValue,
                   RegisterDVar, EvalRangedConstraints, EvalConstraints, EvalProblem, EvalObjective,
                   EvalConstraintHints, EvalConstraintHint, CreateCompiler, TypingCallstackItem,
                   NamespaceCallstack, ConstraintDetectionCallstack, InstanceGenerationCallstack>;
  Variant value;

  BQ_DECLARE_RECORD_MEMBERS(CompilerCallStackItem);
};

std::string compiler_item_text(const CompilerCallStackItem& item);
ast::SrcSpan compiler_item_span(const CompilerCallStackItem& item);

// The one-line form of a compiler error shown inside other output (a lazily computed element
// or a function value whose evaluation failed): "Error {message: M, call_stack: [I, J]}", the
// items' texts innermost first.
std::string compiler_error_record_text(const CompilerError& error);

// A typing inconsistency met while evaluating: the message as a compiler error of kind
// TypeError with an empty call stack (the typing frames, if any, are not carried over).
CompilerError type_error_into_eval_error(TypeErrorMessage error);

}  // namespace bq::diagnostics
