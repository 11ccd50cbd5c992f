#include "diagnostics/debug/compiler_debug_forms.h"

#include <string_view>

#include "ast/debug/debug_forms.h"
#include "ast/debug/record_form.h"
#include "ast/expr.h"
#include "ast/type.h"
#include "diagnostics/records/item_ref.h"

namespace bq::diagnostics {
namespace {

using ast::debug_detail::named;
using ast::debug_detail::unnamed;
using support::DebugWriter;

// A held model record with the span of the user's code: `Located { inner, src_span }`.
struct LocatedRecord {
  const HeldRef& inner;
  const ast::SrcSpan& src_span;
};
void debug_fmt(DebugWriter& w, const LocatedRecord& located) {
  named(w, "Located", "inner", located.inner, "src_span", located.src_span);
}

// The evaluated expression of either phase: `Left(plain)` or `Right(annotated)`, located.
struct EitherPhase {
  const PlainExprRef& plain;
  const LatexExprRef& annotated;
};
void debug_fmt(DebugWriter& w, const EitherPhase& e) {
  if (e.plain)
    unnamed(w, "Left", e.plain);
  else
    unnamed(w, "Right", e.annotated);
}

struct CompilerErrorForm {
  using E = CompilerErrorMessage;
  DebugWriter& w;
  void operator()(const E::DanglingBoundVariable& e) const {
    named(w, "DanglingBoundVariable", "index", e.index, "loc", e.loc);
  }
  void operator()(const E::MissingPlaceholderValue& e) const {
    named(w, "MissingPlaceholderValue", "name", e.name, "spec", e.spec);
  }
  void operator()(const E::UndefinedInstanceValue& e) const {
    named(w, "UndefinedInstanceValue", "name", e.name, "candidates", e.candidates);
  }
  void operator()(const E::MissingCategoryLabel& e) const {
    named(w, "MissingCategoryLabel", "name", e.name);
  }
  void operator()(const E::ConflictingNameWithNonPlaceholder& e) const {
    named(w, "ConflictingNameWithNonPlaceholder", "name", e.name, "kind", e.kind);
  }
  void operator()(const E::CyclicParameterDependency& e) const {
    named(w, "CyclicParameterDependency", "cycle", e.cycle);
  }
  void operator()(const E::InvalidApplication& e) const {
    named(w, "InvalidApplication", "head", e.head, "loc", e.loc);
  }
  void operator()(const E::Impossible& e) const { named(w, "Impossible", "message", e.message); }
  void operator()(const E::IndexOutOfBound& e) const {
    named(w, "IndexOutOfBound", "index", e.index, "dim", e.dim, "size", e.size);
  }
  void operator()(const E::JaggedSubscriptOutOfBound& e) const {
    named(w, "JaggedSubscriptOutOfBound", "subscripts", e.subscripts);
  }
  void operator()(const E::StepCannotBeZero& e) const {
    named(w, "StepCannotBeZero", "construct", e.construct);
  }
  void operator()(const E::EmptyFold& e) const { named(w, "EmptyFold", "operator", e.operator_); }
  void operator()(const E::JsonSerializeError& e) const {
    unnamed(w, "JsonSerializeError", e.text);
  }
  void operator()(const E::OmmxError& e) const { unnamed(w, "OmmxError", e.text); }
  void operator()(const E::LenAtExceedsDimension& e) const {
    named(w, "LenAtExceedsDimension", "index", e.index, "shape_len", e.shape_len);
  }
  void operator()(const E::PositiveLenAtOnJaggedArray& e) const {
    named(w, "PositiveLenAtOnJaggedArray", "index", e.index);
  }
  void operator()(const E::InvalidDictKey& e) const {
    named(w, "InvalidDictKey", "value", e.value);
  }
  void operator()(const E::UndefinedFixedVariable& e) const {
    named(w, "UndefinedFixedVariable", "names", e.names);
  }
  void operator()(const E::FixedValueOutOfDomain& e) const {
    named(w, "FixedValueOutOfDomain", "name", e.name, "value", e.value, "subscript", e.subscript,
          "domain", e.domain);
  }
  void operator()(const E::OmmxConstraintHintError& e) const {
    unnamed(w, "OmmxConstraintHintError", e.text);
  }
  void operator()(const E::ScalarFixedValueForIndexedVariable& e) const {
    named(w, "ScalarFixedValueForIndexedVariable", "name", e.name, "value", e.value, "domain",
          e.domain);
  }
  void operator()(const E::SubscriptedFixedValueForScalarVariable& e) const {
    named(w, "SubscriptedFixedValueForScalarVariable", "name", e.name, "value", e.value,
          "subscript", e.subscript);
  }
  void operator()(const E::TensorError& e) const { unnamed(w, "TensorError", e.error); }
  void operator()(const E::DVarNamespaceError& e) const {
    unnamed(w, "DVarNamespaceError", e.error);
  }
  void operator()(const E::ConstraintNamespaceError& e) const {
    unnamed(w, "ConstraintNamespaceError", e.error);
  }
  void operator()(const E::ConstraintDetectionError& e) const {
    unnamed(w, "ConstraintDetectionError", e.error);
  }
  void operator()(const E::JaggedArrayError& e) const { unnamed(w, "JaggedArrayError", e.error); }
  void operator()(const E::InstanceGenerationError& e) const {
    unnamed(w, "InstanceGenerationError", e.error);
  }
  void operator()(const E::NamespaceError& e) const { unnamed(w, "NamespaceError", e.error); }
  void operator()(const E::TypeError& e) const { unnamed(w, "TypeError", e.error); }
  void operator()(const E::ConversionError& e) const { unnamed(w, "ConversionError", e.error); }
};

struct CompilerItemForm {
  using I = CompilerCallStackItem;
  DebugWriter& w;
  void operator()(const I::EvalExpr& i) const {
    named(w, "EvalExpr", "repr", i.repr, "loc", i.loc);
  }
  void operator()(const I::EvalExprAs& i) const {
    named(w, "EvalExprAs", "expr", EitherPhase{i.expr, i.annotated_expr}, "type_", i.type_);
  }
  void operator()(const I::EvalAsFunction& i) const { named(w, "EvalAsFunction", "expr", i.expr); }
  void operator()(const I::EvalBool& i) const { named(w, "EvalBool", "expr", i.expr); }
  void operator()(const I::CheckPlaceholderValue& i) const {
    named(w, "CheckPlaceholderValue", "name", i.name, "loc", i.loc);
  }
  void operator()(const I::RegisterDVar& i) const {
    named(w, "RegisterDVar", "name", i.name, "dvar", i.dvar, "loc", i.loc);
  }
  void operator()(const I::EvalRangedConstraints& i) const {
    named(w, "EvalRangedConstraints", "name", i.name, "id_start", i.id_start, "range", i.range,
          "body", i.body, "loc", i.loc);
  }
  void operator()(const I::EvalConstraints& i) const {
    named(w, "EvalConstraints", "constraint", LocatedRecord{i.constraint, i.src_span});
  }
  void operator()(const I::EvalProblem& i) const {
    named(w, "EvalProblem", "problem", LocatedRecord{i.problem, i.src_span});
  }
  void operator()(const I::EvalObjective& i) const {
    named(w, "EvalObjective", "objective", i.objective);
  }
  void operator()(const I::EvalConstraintHints& i) const {
    named(w, "EvalConstraintHints", "hints", i.hints, "loc", i.loc);
  }
  void operator()(const I::EvalConstraintHint& i) const {
    named(w, "EvalConstraintHint", "hint", i.hint, "loc", i.loc);
  }
  void operator()(const I::CreateCompiler& i) const { named(w, "CreateCompiler", "loc", i.loc); }
  void operator()(const I::TypingCallstackItem& i) const {
    unnamed(w, "TypingCallstackItem", i.frame);
  }
  void operator()(const I::NamespaceCallstack& i) const {
    unnamed(w, "NamespaceCallstack", i.item);
  }
  void operator()(const I::ConstraintDetectionCallstack& i) const {
    unnamed(w, "ConstraintDetectionCallstack", i.item);
  }
  void operator()(const I::InstanceGenerationCallstack& i) const {
    unnamed(w, "InstanceGenerationCallstack", i.item);
  }
};

struct GenerationItemForm {
  using I = GenerationCallStackItem;
  DebugWriter& w;
  void operator()(const I::GenerateRandomData&) const { w.unit("GenerateRandomData"); }
  void operator()(const I::GenerateCategoryLabel& i) const {
    named(w, "GenerateCategoryLabel", "name", i.name);
  }
  void operator()(const I::GeneratePlaceholderValue&) const { w.unit("GeneratePlaceholderValue"); }
  void operator()(const I::GenerateElement& i) const {
    named(w, "GenerateElement", "type_", i.type_);
  }
  void operator()(const I::GenerateArray&) const { w.unit("GenerateArray"); }
  void operator()(const I::GenerateJaggedArray&) const { w.unit("GenerateJaggedArray"); }
  void operator()(const I::GeneratePartialDict&) const { w.unit("GeneratePartialDict"); }
  void operator()(const I::GenerateTotalDict&) const { w.unit("GenerateTotalDict"); }
  void operator()(const I::GenerateDictKey&) const { w.unit("GenerateDictKey"); }
};

struct GenerationErrorForm {
  using E = InstanceGenerationErrorMessage;
  DebugWriter& w;
  void operator()(const E::EmptyRangeNatTypeInRandomGeneration& e) const {
    named(w, "EmptyRangeNatTypeInRandomGeneration", "expression", e.expression);
  }
  void operator()(const E::EmptyCategoryLabelTypeInRandomGeneration& e) const {
    named(w, "EmptyCategoryLabelTypeInRandomGeneration", "name", e.name);
  }
  void operator()(const E::EmptyValueRangeInRandomGeneration& e) const {
    named(w, "EmptyValueRangeInRandomGeneration", "range", e.range, "dtype", e.dtype);
  }
  void operator()(const E::EmptySizeRangeInRandomGeneration& e) const {
    named(w, "EmptySizeRangeInRandomGeneration", "range", e.range);
  }
  void operator()(const E::MissingPlaceholderSchema& e) const {
    named(w, "MissingPlaceholderSchema", "name", e.name, "spec", e.spec);
  }
  void operator()(const E::GeneratedInvalidValue& e) const {
    unnamed(w, "GeneratedInvalidValue", e.error);
  }
};

struct DVarErrorForm {
  using E = DVarNamespaceError;
  DebugWriter& w;
  void operator()(const E::UnknownId& e) const {
    w.tuple("UnknownId").field_with([&](DebugWriter& w) { unnamed(w, "DecisionVarId", e.id); });
  }
  void operator()(const E::UnknownName& e) const { unnamed(w, "UnknownName", e.name); }
  void operator()(const E::AlreadyRegisteredName& e) const {
    unnamed(w, "AlreadyRegisteredName", e.name);
  }
  void operator()(const E::SubscriptOutOfRange& e) const {
    named(w, "SubscriptOutOfRange", "name", e.name, "subscript", e.subscript, "what",
          std::string_view(e.what), "shape", e.shape);
  }
  void operator()(const E::BoundError& e) const { unnamed(w, "BoundError", e.message); }
  void operator()(const E::InvalidDecisionVar& e) const {
    named(w, "InvalidDecisionVar", "name", e.name, "subscript", e.subscript, "error", e.error);
  }
  void operator()(const E::ConversionError& e) const { unnamed(w, "ConversionError", e.error); }
};

struct DetectionErrorForm {
  using E = ConstraintDetectionErrorMessage;
  DebugWriter& w;
  void operator()(const E::ConstraintOutOfDomain& e) const {
    named(w, "ConstraintOutOfDomain", "name", e.name, "subs", e.subs);
  }
  void operator()(const E::EgglogError& e) const { unnamed(w, "EgglogError", e.error); }
  void operator()(const E::ModelError& e) const { unnamed(w, "ModelError", e.error); }
};

}  // namespace

void debug_fmt(DebugWriter& w, ConstraintId id) { unnamed(w, "ConstraintId", id.id); }

void debug_fmt(DebugWriter& w, const ItemRef& item) {
  switch (item.kind) {
    case ItemRef::Kind::DecisionVar:
      unnamed(w, "DecisionVar", item.name);
      break;
    case ItemRef::Kind::Placeholder:
      unnamed(w, "Placeholder", item.name);
      break;
    case ItemRef::Kind::NamedExpr:
      unnamed(w, "NamedExpr", item.name);
      break;
  }
}

void debug_fmt(DebugWriter& w, const CompilerErrorMessage& error) {
  std::visit(CompilerErrorForm{w}, error.value);
}
void debug_fmt(DebugWriter& w, const CompilerCallStackItem& item) {
  std::visit(CompilerItemForm{w}, item.value);
}
void debug_fmt(DebugWriter& w, const GenerationCallStackItem& item) {
  std::visit(GenerationItemForm{w}, item.value);
}
void debug_fmt(DebugWriter& w, const InstanceGenerationErrorMessage& error) {
  std::visit(GenerationErrorForm{w}, error.value);
}
void debug_fmt(DebugWriter& w, const DVarNamespaceError& error) {
  std::visit(DVarErrorForm{w}, error.value);
}
void debug_fmt(DebugWriter& w, const ConstraintDetectionErrorMessage& error) {
  std::visit(DetectionErrorForm{w}, error.value);
}
void debug_fmt(DebugWriter& w, const ConstraintDetectionCallStackItem& item) {
  using I = ConstraintDetectionCallStackItem;
  if (const auto* r = std::get_if<I::RegisterConstraint>(&item.value))
    named(w, "RegisterConstraint", "name", r->name, "loc", r->loc);
  else
    unnamed(w, "ModelItem", std::get<I::ModelItem>(item.value).item);
}

}  // namespace bq::diagnostics
