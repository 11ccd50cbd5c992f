#include "diagnostics/debug/error_debug_forms.h"

#include <string_view>
#include <utility>
#include <vector>

#include "ast/debug/debug_forms.h"
#include "ast/debug/record_form.h"
#include "ast/expr.h"
#include "ast/type.h"
#include "diagnostics/records/constraint_namespace_error.h"
#include "diagnostics/records/delayed_array_error.h"
#include "diagnostics/records/egglog_conversion_error.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"

namespace bq::diagnostics {
namespace {

using ast::debug_detail::named;
using ast::debug_detail::unnamed;
using support::DebugWriter;

template <class Pointee>
void write_shared(DebugWriter& w, const SharedTerm<Pointee>& ref) {
  if (ref)
    w.value(*ref);
  else
    w.unit("null");
}

// `DisplayVec([..])`: the list wrapper of some typing fields.
template <class T>
struct DisplayVec {
  const std::vector<T>& items;
};
template <class T>
void debug_fmt(DebugWriter& w, const DisplayVec<T>& vec) {
  w.tuple("DisplayVec").field(vec.items);
}

// One dimension of a shape: `Specified(located type)` or `InferredFromData`.
struct Dimension {
  const ShapeEntry& entry;
};
void debug_fmt(DebugWriter& w, const Dimension& dim) {
  if (dim.entry)
    w.tuple("Specified").field(*dim.entry);
  else
    w.unit("InferredFromData");
}
struct Shape {
  const std::vector<ShapeEntry>& entries;
};
void debug_fmt(DebugWriter& w, const Shape& shape) {
  auto tuple = w.tuple("DisplayVec");
  tuple.field_with([&](DebugWriter& inner) {
    auto list = inner.list();
    for (const ShapeEntry& entry : shape.entries) list.entry(Dimension{entry});
  });
}

// `DisplayVec([DisplayTuple((A, B)), ..])`.
struct TypePairs {
  const std::vector<std::pair<TypeRef, TypeRef>>& pairs;
};
void debug_fmt(DebugWriter& w, const TypePairs& types) {
  auto tuple = w.tuple("DisplayVec");
  tuple.field_with([&](DebugWriter& inner) {
    auto list = inner.list();
    for (const auto& pair : types.pairs)
      list.entry_with([&](DebugWriter& entry) { entry.tuple("DisplayTuple").field(pair); });
  });
}

// `Dict({key: value, ..})`: the entries of a dictionary literal.
struct Entries {
  const DictEntryRefs& entries;
};
void debug_fmt(DebugWriter& w, const Entries& dict) {
  w.tuple("Dict").field_with([&](DebugWriter& inner) { inner.map().entries(dict.entries); });
}

// `Left(expr)` for the untyped phase, `Right(expr)` for the typed one; the node bare.
struct EitherExpr {
  const LatexExprRef& latex;
  const TypedExprRef& typed;
};
void debug_fmt(DebugWriter& w, const EitherExpr& e) {
  if (e.latex)
    w.tuple("Left").field(e.latex->inner);
  else if (e.typed)
    w.tuple("Right").field(e.typed->inner);
  else
    w.unit("null");
}

// A bare binder pattern (the node, without its span).
struct BarePattern {
  const PatternRef& pattern;
};
void debug_fmt(DebugWriter& w, const BarePattern& p) {
  if (p.pattern)
    w.value(p.pattern->inner);
  else
    w.unit("null");
}

template <class T>
DisplayVec<T> display(const std::vector<T>& items) {
  return DisplayVec<T>{items};
}

struct FrameForm {
  using F = TypingFrame;
  DebugWriter& w;
  void operator()(const F::Check& f) const {
    named(w, "Check", "expression", f.expression, "type_", f.type_);
  }
  void operator()(const F::CheckTerm& f) const {
    named(w, "CheckTerm", "expression", f.expression, "type_", f.type_, "loc", f.loc);
  }
  void operator()(const F::CheckTuple& f) const {
    named(w, "CheckTuple", "components", display(f.components), "type_", f.type_, "loc", f.loc);
  }
  void operator()(const F::Infer& f) const {
    named(w, "Infer", "expression", f.expression, "arguments", f.arguments);
  }
  void operator()(const F::InferArrow& f) const {
    named(w, "InferArrow", "expression", f.expression, "domain_type", f.domain_type);
  }
  void operator()(const F::InferSupertype& f) const {
    named(w, "InferSupertype", "input", f.input, "arg_types", f.arg_types, "loc", f.loc);
  }
  void operator()(const F::ConvertType& f) const {
    named(w, "ConvertType", "original_type", f.original_type);
  }
  void operator()(const F::CheckToBool& f) const {
    named(w, "CheckToBool", "type_", f.type_, "loc", f.loc);
  }
  void operator()(const F::CheckFoldable& f) const {
    named(w, "CheckFoldable", "type_", f.type_, "loc", f.loc);
  }
  void operator()(const F::CheckFunctor& f) const {
    named(w, "CheckFunctor", "type_", f.type_, "loc", f.loc);
  }
  void operator()(const F::CheckSubscript& f) const {
    named(w, "CheckSubscript", "body_type", f.body_type, "index_types", display(f.index_types),
          "loc", f.loc);
  }
  void operator()(const F::CheckNumericFold& f) const {
    named(w, "CheckNumericFold", "operator", f.operator_, "type_", f.type_, "loc", f.loc);
  }
  void operator()(const F::CheckTensorFold& f) const {
    named(w, "CheckTensorFold", "operator", f.operator_, "body", f.body, "axis", f.axis, "loc",
          f.loc);
  }
  void operator()(const F::CheckMonoid& f) const {
    named(w, "CheckMonoid", "type_", f.type_, "operator", f.operator_, "loc", f.loc);
  }
  void operator()(const F::CheckComparison& f) const {
    named(w, "CheckComparison", "lhs_type", f.lhs_type, "rhs_type", f.rhs_type, "operator",
          f.operator_, "loc", f.loc);
  }
  void operator()(const F::CheckBinaryLogicalOp& f) const {
    named(w, "CheckBinaryLogicalOp", "lhs_type", f.lhs_type, "rhs_type", f.rhs_type, "operator",
          f.operator_, "loc", f.loc);
  }
  void operator()(const F::CheckBinaryNumericOp& f) const {
    named(w, "CheckBinaryNumericOp", "lhs_type", f.lhs_type, "rhs_type", f.rhs_type, "operator",
          f.operator_, "loc", f.loc);
  }
  void operator()(const F::CheckUnaryLogicalOp& f) const {
    named(w, "CheckUnaryLogicalOp", "type_", f.type_, "operator", f.operator_, "loc", f.loc);
  }
  void operator()(const F::CheckUnaryNumericOp& f) const {
    named(w, "CheckUnaryNumericOp", "type_", f.type_, "operator", f.operator_, "loc", f.loc);
  }
  void operator()(const F::CheckTensorLikeOp& f) const {
    named(w, "CheckTensorLikeOp", "type_", f.type_, "operator", f.operator_, "loc", f.loc);
  }
  void operator()(const F::CheckRows& f) const {
    named(w, "CheckRows", "type_", f.type_, "array", f.array, "loc", f.loc);
  }
  void operator()(const F::CheckIndices& f) const {
    named(w, "CheckIndices", "type_", f.type_, "array", f.array, "loc", f.loc);
  }
  void operator()(const F::CheckEnumerate& f) const {
    named(w, "CheckEnumerate", "type_", f.type_, "loc", f.loc);
  }
  void operator()(const F::CheckNDEnumerate& f) const {
    named(w, "CheckNDEnumerate", "type_", f.type_, "array", f.array, "loc", f.loc);
  }
  void operator()(const F::InferOrder& f) const {
    named(w, "InferOrder", "arg", f.arg, "loc", f.loc);
  }
  void operator()(const F::CheckPattern& f) const {
    named(w, "CheckPattern", "pat", f.pat, "ty", f.ty);
  }
};

struct TypeErrorForm {
  using E = TypeErrorMessage;
  DebugWriter& w;
  void operator()(const E::DanglingBoundVar& e) const {
    named(w, "DanglingBoundVar", "bvar", e.bvar, "loc", e.loc);
  }
  void operator()(const E::LenAtExceedsDimension& e) const {
    named(w, "LenAtExceedsDimension", "index", e.index, "shape", Shape{e.shape}, "loc", e.loc);
  }
  void operator()(const E::NonZeroLenAtJagged& e) const {
    named(w, "NonZeroLenAtJagged", "index", e.index, "loc", e.loc);
  }
  void operator()(const E::ShapeNotSupportedForJagged& e) const {
    named(w, "ShapeNotSupportedForJagged", "loc", e.loc);
  }
  void operator()(const E::TypeMismatch& e) const {
    named(w, "TypeMismatch", "expected", e.expected, "actual", e.actual, "term", e.term, "loc",
          e.loc);
  }
  void operator()(const E::UnboundVariable& e) const {
    named(w, "UnboundVariable", "name", e.name, "loc", e.loc);
  }
  void operator()(const E::CouldNotInferType& e) const {
    named(w, "CouldNotInferType", "expr", EitherExpr{e.expr, e.typed_expr}, "loc", e.loc);
  }
  void operator()(const E::CouldNotInferEmptyListType& e) const {
    named(w, "CouldNotInferEmptyListType", "expr", display(e.expr), "loc", e.loc);
  }
  void operator()(const E::CouldNotInferEmptyDictType& e) const {
    named(w, "CouldNotInferEmptyDictType", "expr", Entries{e.expr}, "loc", e.loc);
  }
  void operator()(const E::IncompatibleTypesForList& e) const {
    named(w, "IncompatibleTypesForList", "expr", display(e.expr), "types", display(e.types), "loc",
          e.loc);
  }
  void operator()(const E::IncompatibleTypesForDict& e) const {
    named(w, "IncompatibleTypesForDict", "expr", Entries{e.expr}, "types", TypePairs{e.types},
          "loc", e.loc);
  }
  void operator()(const E::IncompatibleTypes& e) const {
    named(w, "IncompatibleTypes", "type1", e.type1, "type2", e.type2, "loc", e.loc);
  }
  void operator()(const E::ExpectedFunction& e) const {
    named(w, "ExpectedFunction", "got", e.got, "arg_types", e.arg_types, "loc", e.loc);
  }
  void operator()(const E::ExpectedDict& e) const {
    named(w, "ExpectedDict", "ty", e.ty, "expression", e.expression, "loc", e.loc);
  }
  void operator()(const E::InstanceNotFound& e) const {
    named(w, "InstanceNotFound", "kind", e.kind, "type_", e.type_, "loc", e.loc);
  }
  void operator()(const E::BinaryInstanceNotFound& e) const {
    named(w, "BinaryInstanceNotFound", "kind", e.kind, "type1", e.type1, "type2", e.type2, "loc",
          e.loc);
  }
  void operator()(const E::InvalidDimension& e) const {
    named(w, "InvalidDimension", "expected", e.expected, "dim", e.dim, "loc", e.loc);
  }
  void operator()(const E::NotSubscriptable& e) const {
    named(w, "NotSubscriptable", "type_", e.type_, "loc", e.loc);
  }
  void operator()(const E::DimensionMismatch& e) const {
    named(w, "DimensionMismatch", "shape", Shape{e.shape}, "subscript", display(e.subscript), "loc",
          e.loc);
  }
  void operator()(const E::FirstDimensionMismatch& e) const {
    named(w, "FirstDimensionMismatch", "expected", e.expected, "actual", e.actual, "loc", e.loc);
  }
  void operator()(const E::InvalidAxis& e) const {
    named(w, "InvalidAxis", "axis", e.axis, "ndim", e.ndim, "loc", e.loc);
  }
  void operator()(const E::DuplicateAxis& e) const {
    named(w, "DuplicateAxis", "axis", e.axis, "loc", e.loc);
  }
  void operator()(const E::Impossible& e) const { named(w, "Impossible", "message", e.message); }
  void operator()(const E::CouldNotInferFunction& e) const {
    named(w, "CouldNotInferFunction", "domain", e.domain, "codomain", e.codomain);
  }
  void operator()(const E::DanglingFVarInPattern& e) const {
    named(w, "DanglingFVarInPattern", "name", e.name, "pattern", BarePattern{e.pattern}, "loc",
          e.loc);
  }
  void operator()(const E::ConversionError& e) const { unnamed(w, "ConversionError", e.error); }
};

struct EgglogErrorForm {
  using E = EgglogConversionError;
  DebugWriter& w;
  void operator()(const E::UnexpectedType& e) const { named(w, "UnexpectedType", "type", e.type); }
  void operator()(const E::ArityMismatch& e) const {
    named(w, "ArityMismatch", "node", e.node, "expected", e.expected, "actual", e.actual);
  }
  void operator()(const E::UnexpectedTerm& e) const {
    named(w, "UnexpectedTerm", "expected", e.expected, "actual", e.actual);
  }
  void operator()(const E::NothingOnNonOptional&) const { w.unit("NothingOnNonOptional"); }
  void operator()(const E::TypeMismatch& e) const {
    named(w, "TypeMismatch", "expected", e.expected, "actual", e.actual);
  }
  void operator()(const E::EgglogError& e) const { unnamed(w, "EgglogError", e.text); }
};

struct NamespaceErrorForm {
  using E = NamespaceErrorMessage;
  DebugWriter& w;
  void operator()(const E::UndefinedParameter& e) const {
    named(w, "UndefinedParameter", "name", e.name, "decision_vars", e.decision_vars, "placeholders",
          e.placeholders, "named_exprs", e.named_exprs, "category_labels", e.category_labels);
  }
  void operator()(const E::ConflictingName& e) const {
    named(w, "ConflictingName", "name", e.name, "kind", e.kind, "type_", e.type_);
  }
  void operator()(const E::UndefinedCategoryLabel& e) const {
    named(w, "UndefinedCategoryLabel", "name", e.name, "labels", e.labels);
  }
};

struct ModelErrorForm {
  using E = ModelErrorMessage;
  DebugWriter& w;
  void operator()(const E::InconsistentDimensionAndShape& e) const {
    named(w, "InconsistentDimensionAndShape", "name", e.name, "dim", e.dim, "shape", e.shape);
  }
  void operator()(const E::ConflictingPlaceholderParameters& e) const {
    named(w, "ConflictingPlaceholderParameters", "name", e.name, "dict_params", e.dict_params,
          "array_params", e.array_params);
  }
  void operator()(const E::ConflictingDecisionVariableParameters& e) const {
    named(w, "ConflictingDecisionVariableParameters", "name", e.name);
  }
  void operator()(const E::NestedConstraintNotSupported&) const {
    w.unit("NestedConstraintNotSupported");
  }
  void operator()(const E::JaggedArrayConstraintNotSupported&) const {
    w.unit("JaggedArrayConstraintNotSupported");
  }
  void operator()(const E::ConflictingConstraintDefinition& e) const {
    named(w, "ConflictingConstraintDefinition", "name", e.name, "existing", e.existing,
          "existing_loc", e.existing_loc, "new", e.new_, "new_loc", e.new_loc);
  }
  void operator()(const E::InconsistentConstraintDimension& e) const {
    named(w, "InconsistentConstraintDimension", "name", e.name, "expected_dim", e.expected_dim,
          "actual_dim", e.actual_dim);
  }
  void operator()(const E::ConstraintMustBeComparison& e) const {
    named(w, "ConstraintMustBeComparison", "expression", e.expression);
  }
  void operator()(const E::NamedExprNotOmmxStorable& e) const {
    named(w, "NamedExprNotOmmxStorable", "name", e.name, "type_name", e.type_name);
  }
  void operator()(const E::InvalidNonFiniteBound& e) const {
    named(w, "InvalidNonFiniteBound", "name", e.name, "bound", e.bound, "value", e.value);
  }
  void operator()(const E::EgglogError& e) const { unnamed(w, "EgglogError", e.error); }
  void operator()(const E::Namespace& e) const { unnamed(w, "Namespace", e.error); }
  void operator()(const E::TypeError& e) const { unnamed(w, "TypeError", e.error); }
  void operator()(const E::ConversionError& e) const { unnamed(w, "ConversionError", e.error); }
};

struct ModelItemForm {
  using I = ModelCallStackItem;
  DebugWriter& w;
  void operator()(const I::TypingCallstackItem& i) const {
    unnamed(w, "TypingCallstackItem", i.frame);
  }
  void operator()(const I::NamespaceCallStackItem& i) const {
    unnamed(w, "NamespaceCallStackItem", i.item);
  }
  void operator()(const I::AddConstraint& i) const {
    named(w, "AddConstraint", "name", i.name, "loc", i.loc);
  }
};

}  // namespace

void debug_problem_sense(DebugWriter& w, std::uint8_t sense) { w.unit(problem_sense_name(sense)); }

void debug_fmt(DebugWriter& w, const TypeRef& ref) { write_shared(w, ref); }
void debug_fmt(DebugWriter& w, const LocatedTypeRef& ref) { write_shared(w, ref); }
void debug_fmt(DebugWriter& w, const LocatedLatexTypeRef& ref) { write_shared(w, ref); }
void debug_fmt(DebugWriter& w, const TypedExprRef& ref) { write_shared(w, ref); }
void debug_fmt(DebugWriter& w, const LatexExprRef& ref) { write_shared(w, ref); }
void debug_fmt(DebugWriter& w, const PlainExprRef& ref) { write_shared(w, ref); }
void debug_fmt(DebugWriter& w, const PatternRef& ref) { write_shared(w, ref); }

void debug_fmt(DebugWriter& w, const TypingFrame& frame) { std::visit(FrameForm{w}, frame.value); }
void debug_fmt(DebugWriter& w, const TypeErrorMessage& error) {
  std::visit(TypeErrorForm{w}, error.value);
}
void debug_fmt(DebugWriter& w, const MismatchedTerm& term) {
  named(w, "MismatchedTerm", "rendered", term.rendered, "loc", term.loc);
}
void debug_fmt(DebugWriter& w, const EgglogConversionError& error) {
  std::visit(EgglogErrorForm{w}, error.value);
}
void debug_fmt(DebugWriter& w, const NamespaceErrorMessage& error) {
  std::visit(NamespaceErrorForm{w}, error.value);
}
void debug_fmt(DebugWriter& w, const ModelErrorMessage& error) {
  std::visit(ModelErrorForm{w}, error.value);
}
void debug_fmt(DebugWriter& w, const ModelCallStackItem& item) {
  std::visit(ModelItemForm{w}, item.value);
}

void debug_fmt(DebugWriter& w, const DelayedArrayError& error) {
  if (const auto* m = std::get_if<DelayedArrayError::ShapeMismatch>(&error.value))
    w.record("ShapeMismatch").field("lhs", m->lhs).field("rhs", m->rhs);
  else
    w.tuple("ShapeError").field(std::get<DelayedArrayError::ShapeError>(error.value).reason);
}

void debug_fmt(DebugWriter& w, const JaggedArrayError& error) {
  w.record("NonUniformDimensions").field("dims", error.dims);
}

void debug_fmt(DebugWriter& w, const HeldRef& record) {
  if (record)
    record->debug(w);
  else
    w.unit("null");
}
std::string held_text(const HeldRef& record) { return record ? record->text() : std::string(); }

}  // namespace bq::diagnostics

namespace bq::diagnostics {

void debug_fmt(DebugWriter& w, const ConstraintNamespaceErrorMessage& error) {
  using E = ConstraintNamespaceErrorMessage;
  if (const auto* e = std::get_if<E::UnknownId>(&error.value)) {
    unnamed(w, "UnknownId", ConstraintId{e->id});
  } else if (const auto* e = std::get_if<E::UnknownName>(&error.value)) {
    unnamed(w, "UnknownName", e->name);
  } else if (const auto* e = std::get_if<E::ConflictingDefinition>(&error.value)) {
    named(w, "ConflictingDefinition", "name", e->name, "subscript", e->subscript, "existing",
          e->existing, "new", e->new_);
  } else {
    const auto& size = std::get<E::SubscriptSizeError>(error.value);
    named(w, "SubscriptSizeError", "name", size.name, "expected", size.expected, "subscript",
          size.subscript);
  }
}

}  // namespace bq::diagnostics
