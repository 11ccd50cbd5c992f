// The field tables of the typing and model-building records.
#include "diagnostics/debug/error_debug_forms.h"

#include <array>
#include <utility>
#include <vector>

#include "ast/conversion_error.h"
#include "ast/debug/debug_forms.h"
#include "ast/debug/field_table.h"
#include "ast/expr.h"
#include "ast/type.h"
#include "diagnostics/records/delayed_array_error.h"
#include "diagnostics/records/egglog_conversion_error.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"

namespace bq::diagnostics {
// The tables of the records, with the views some of their fields print through.
namespace field_table {
using namespace ast::field_table;
namespace {

// `DisplayVec([..])`: the list wrapper of some typing fields.
template <class T>
struct DisplayVec {
  // A reference, so the view copies nothing but must not outlive the record whose list it shows.
  // It is meant to be built for one field and dropped once that field is written.
  const std::vector<T>& items;
};
// A template because the fields that need the wrapper hold different elements: expression handles
// in CheckTuple and type handles in IncompatibleTypesForList, for instance. The element type must
// have a debug form of its own. An empty list still prints its wrapper, as `DisplayVec([])`.
template <class T>
void debug_fmt(DebugWriter& w, const DisplayVec<T>& vec) {
  w.tuple("DisplayVec").field(vec.items);
}

// The dimensions of an array type: `DisplayVec([Specified(located type), InferredFromData])`.
struct DisplayShape {
  // Borrowed from the error being printed, under the same lifetime rule as DisplayVec.
  const std::vector<ShapeEntry>& entries;
};
// DisplayVec<T> cannot be used for a shape, because it would print the entries by their own form
// and not as `Specified(..)` or `InferredFromData`. The list is therefore written by hand inside a
// tuple of the same name, so that both kinds of field look alike.
void debug_fmt(DebugWriter& w, const DisplayShape& shape) {
  auto tuple = w.tuple("DisplayVec");
  tuple.field_with([&](DebugWriter& inner) {
    // One list object takes all the entries. Opening it inside the loop would start a new list for
    // each dimension.
    auto list = inner.list();
    for (const ShapeEntry& entry : shape.entries) {
      list.entry_with([&](DebugWriter& dim) {
        // An entry may be empty, so it has to be tested before `*entry`. An empty one still takes
        // its place in the list, which keeps the number and order of dimensions right: a shape
        // whose second entry is empty prints two items, the second being `InferredFromData`.
        if (entry)
          dim.tuple("Specified").field(*entry);
        else
          dim.unit("InferredFromData");
      });
    }
  });
}

// `DisplayVec([DisplayTuple((A, B)), ..])`.
struct DisplayTypePairs {
  // The key and value types of the dictionary's entries, borrowed from the
  // IncompatibleTypesForDict error.
  const std::vector<std::pair<TypeRef, TypeRef>>& pairs;
};
// The double parentheses in the output are intended: the outer ones come from the tuple called
// DisplayTuple, the inner ones from the pair, which is passed as a single field. Passing first and
// second as two fields would print `DisplayTuple(A, B)`.
void debug_fmt(DebugWriter& w, const DisplayTypePairs& types) {
  auto tuple = w.tuple("DisplayVec");
  tuple.field_with([&](DebugWriter& inner) {
    auto list = inner.list();
    for (const auto& pair : types.pairs)
      list.entry_with([&](DebugWriter& entry) { entry.tuple("DisplayTuple").field(pair); });
  });
}

// `Dict({key: value, ..})`: the entries of a dictionary literal.
struct DictLiteral {
  // Borrowed from the error, so the view has to be used while that error is alive.
  const DictEntryRefs& entries;
};
// The entries are written as a map, hence the braces and colons, inside a tuple named Dict. A
// literal without entries prints `Dict({})`.
void debug_fmt(DebugWriter& w, const DictLiteral& dict) {
  w.tuple("Dict").field_with([&](DebugWriter& inner) { inner.map().entries(dict.entries); });
}

// A binder pattern without its span.
struct BarePattern {
  // A reference to the handle and not to the pattern, because the handle may be empty and
  // debug_fmt has to see that.
  const PatternRef& pattern;
};
// Goes through `->inner` to leave the span out, since DanglingFVarInPattern already shows a
// location under its own label `loc`. The test comes first because an empty handle has nothing to
// reach into; it prints as `null`.
void debug_fmt(DebugWriter& w, const BarePattern& p) {
  if (p.pattern)
    w.value(p.pattern->inner);
  else
    w.unit("null");
}

using Frame = TypingFrame;
// `named` serves the rows whose members all print as they are. As soon as one field needs a view,
// the row changes to `named_fields` and gives a writer for each label in turn, which is why
// CheckTuple and CheckSubscript spell out `field` for their plain members too. Labels are fixed
// output text: `operator_` loses its underscore while `type_` keeps it, so copying member names
// into the labels would change the output.
constexpr AlternativeForm kFrameForms[] = {
    named<&Frame::Check::expression, &Frame::Check::type_>("Check", {"expression", "type_"}),
    named<&Frame::CheckTerm::expression, &Frame::CheckTerm::type_, &Frame::CheckTerm::loc>(
        "CheckTerm", {"expression", "type_", "loc"}),
    named_fields<Frame::CheckTuple>("CheckTuple", {"components", "type_", "loc"},
                                    as<&Frame::CheckTuple::components, DisplayVec<TypedExprRef>>(),
                                    field<&Frame::CheckTuple::type_>(),
                                    field<&Frame::CheckTuple::loc>()),
    named<&Frame::Infer::expression, &Frame::Infer::arguments>("Infer",
                                                               {"expression", "arguments"}),
    named<&Frame::InferArrow::expression, &Frame::InferArrow::domain_type>(
        "InferArrow", {"expression", "domain_type"}),
    named<&Frame::InferSupertype::input, &Frame::InferSupertype::arg_types,
          &Frame::InferSupertype::loc>("InferSupertype", {"input", "arg_types", "loc"}),
    named<&Frame::ConvertType::original_type>("ConvertType", {"original_type"}),
    named<&Frame::CheckToBool::type_, &Frame::CheckToBool::loc>("CheckToBool", {"type_", "loc"}),
    named<&Frame::CheckFoldable::type_, &Frame::CheckFoldable::loc>("CheckFoldable",
                                                                    {"type_", "loc"}),
    named<&Frame::CheckFunctor::type_, &Frame::CheckFunctor::loc>("CheckFunctor", {"type_", "loc"}),
    named_fields<Frame::CheckSubscript>(
        "CheckSubscript", {"body_type", "index_types", "loc"},
        field<&Frame::CheckSubscript::body_type>(),
        as<&Frame::CheckSubscript::index_types, DisplayVec<TypedExprRef>>(),
        field<&Frame::CheckSubscript::loc>()),
    named<&Frame::CheckNumericFold::operator_, &Frame::CheckNumericFold::type_,
          &Frame::CheckNumericFold::loc>("CheckNumericFold", {"operator", "type_", "loc"}),
    named<&Frame::CheckTensorFold::operator_, &Frame::CheckTensorFold::body,
          &Frame::CheckTensorFold::axis, &Frame::CheckTensorFold::loc>(
        "CheckTensorFold", {"operator", "body", "axis", "loc"}),
    named<&Frame::CheckMonoid::type_, &Frame::CheckMonoid::operator_, &Frame::CheckMonoid::loc>(
        "CheckMonoid", {"type_", "operator", "loc"}),
    named<&Frame::CheckComparison::lhs_type, &Frame::CheckComparison::rhs_type,
          &Frame::CheckComparison::operator_, &Frame::CheckComparison::loc>(
        "CheckComparison", {"lhs_type", "rhs_type", "operator", "loc"}),
    named<&Frame::CheckBinaryLogicalOp::lhs_type, &Frame::CheckBinaryLogicalOp::rhs_type,
          &Frame::CheckBinaryLogicalOp::operator_, &Frame::CheckBinaryLogicalOp::loc>(
        "CheckBinaryLogicalOp", {"lhs_type", "rhs_type", "operator", "loc"}),
    named<&Frame::CheckBinaryNumericOp::lhs_type, &Frame::CheckBinaryNumericOp::rhs_type,
          &Frame::CheckBinaryNumericOp::operator_, &Frame::CheckBinaryNumericOp::loc>(
        "CheckBinaryNumericOp", {"lhs_type", "rhs_type", "operator", "loc"}),
    named<&Frame::CheckUnaryLogicalOp::type_, &Frame::CheckUnaryLogicalOp::operator_,
          &Frame::CheckUnaryLogicalOp::loc>("CheckUnaryLogicalOp", {"type_", "operator", "loc"}),
    named<&Frame::CheckUnaryNumericOp::type_, &Frame::CheckUnaryNumericOp::operator_,
          &Frame::CheckUnaryNumericOp::loc>("CheckUnaryNumericOp", {"type_", "operator", "loc"}),
    named<&Frame::CheckTensorLikeOp::type_, &Frame::CheckTensorLikeOp::operator_,
          &Frame::CheckTensorLikeOp::loc>("CheckTensorLikeOp", {"type_", "operator", "loc"}),
    named<&Frame::CheckRows::type_, &Frame::CheckRows::array, &Frame::CheckRows::loc>(
        "CheckRows", {"type_", "array", "loc"}),
    named<&Frame::CheckIndices::type_, &Frame::CheckIndices::array, &Frame::CheckIndices::loc>(
        "CheckIndices", {"type_", "array", "loc"}),
    named<&Frame::CheckEnumerate::type_, &Frame::CheckEnumerate::loc>("CheckEnumerate",
                                                                      {"type_", "loc"}),
    named<&Frame::CheckNDEnumerate::type_, &Frame::CheckNDEnumerate::array,
          &Frame::CheckNDEnumerate::loc>("CheckNDEnumerate", {"type_", "array", "loc"}),
    named<&Frame::InferOrder::arg, &Frame::InferOrder::loc>("InferOrder", {"arg", "loc"}),
    named<&Frame::CheckPattern::pat, &Frame::CheckPattern::ty>("CheckPattern", {"pat", "ty"}),
};

using TypeErr = TypeErrorMessage;

// The expression of either phase, without its span: `Left(latex)` or `Right(typed)`.
void write_either_phase_expr(DebugWriter& w, const TypeErr::CouldNotInferType& e) {
  // The plain expression is looked at first, then the typed one, and `null` is written when both
  // are empty. Each handle is tested before `->inner`, which also drops the span: the row prints
  // the error's location separately as `loc`. The compiler's write_either_phase_located differs in
  // both points, as it keeps the location and has no third case.
  if (e.expr)
    w.tuple("Left").field(e.expr->inner);
  else if (e.typed_expr)
    w.tuple("Right").field(e.typed_expr->inner);
  else
    w.unit("null");
}

// Three kinds of field writer meet in this table. `field` prints a member as it is, `as` prints a
// member through a view such as DisplayShape, and `from` hands the whole alternative to a
// function. CouldNotInferType needs `from` because its one `expr` label stands for two members, of
// which one is chosen at run time. For index 2, LenAtExceedsDimension prints `{ index: 2, shape:
// DisplayVec([..]), loc: .. }` after its name.
constexpr AlternativeForm kTypeErrorForms[] = {
    named<&TypeErr::DanglingBoundVar::bvar, &TypeErr::DanglingBoundVar::loc>("DanglingBoundVar",
                                                                             {"bvar", "loc"}),
    named_fields<TypeErr::LenAtExceedsDimension>(
        "LenAtExceedsDimension", {"index", "shape", "loc"},
        field<&TypeErr::LenAtExceedsDimension::index>(),
        as<&TypeErr::LenAtExceedsDimension::shape, DisplayShape>(),
        field<&TypeErr::LenAtExceedsDimension::loc>()),
    named<&TypeErr::NonZeroLenAtJagged::index, &TypeErr::NonZeroLenAtJagged::loc>(
        "NonZeroLenAtJagged", {"index", "loc"}),
    named<&TypeErr::ShapeNotSupportedForJagged::loc>("ShapeNotSupportedForJagged", {"loc"}),
    named<&TypeErr::TypeMismatch::expected, &TypeErr::TypeMismatch::actual,
          &TypeErr::TypeMismatch::term, &TypeErr::TypeMismatch::loc>(
        "TypeMismatch", {"expected", "actual", "term", "loc"}),
    named<&TypeErr::UnboundVariable::name, &TypeErr::UnboundVariable::loc>("UnboundVariable",
                                                                           {"name", "loc"}),
    named_fields<TypeErr::CouldNotInferType>("CouldNotInferType", {"expr", "loc"},
                                             from<&write_either_phase_expr>(),
                                             field<&TypeErr::CouldNotInferType::loc>()),
    named_fields<TypeErr::CouldNotInferEmptyListType>(
        "CouldNotInferEmptyListType", {"expr", "loc"},
        as<&TypeErr::CouldNotInferEmptyListType::expr, DisplayVec<TypedExprRef>>(),
        field<&TypeErr::CouldNotInferEmptyListType::loc>()),
    named_fields<TypeErr::CouldNotInferEmptyDictType>(
        "CouldNotInferEmptyDictType", {"expr", "loc"},
        as<&TypeErr::CouldNotInferEmptyDictType::expr, DictLiteral>(),
        field<&TypeErr::CouldNotInferEmptyDictType::loc>()),
    named_fields<TypeErr::IncompatibleTypesForList>(
        "IncompatibleTypesForList", {"expr", "types", "loc"},
        as<&TypeErr::IncompatibleTypesForList::expr, DisplayVec<TypedExprRef>>(),
        as<&TypeErr::IncompatibleTypesForList::types, DisplayVec<TypeRef>>(),
        field<&TypeErr::IncompatibleTypesForList::loc>()),
    named_fields<TypeErr::IncompatibleTypesForDict>(
        "IncompatibleTypesForDict", {"expr", "types", "loc"},
        as<&TypeErr::IncompatibleTypesForDict::expr, DictLiteral>(),
        as<&TypeErr::IncompatibleTypesForDict::types, DisplayTypePairs>(),
        field<&TypeErr::IncompatibleTypesForDict::loc>()),
    named<&TypeErr::IncompatibleTypes::type1, &TypeErr::IncompatibleTypes::type2,
          &TypeErr::IncompatibleTypes::loc>("IncompatibleTypes", {"type1", "type2", "loc"}),
    named<&TypeErr::ExpectedFunction::got, &TypeErr::ExpectedFunction::arg_types,
          &TypeErr::ExpectedFunction::loc>("ExpectedFunction", {"got", "arg_types", "loc"}),
    named<&TypeErr::ExpectedDict::ty, &TypeErr::ExpectedDict::expression,
          &TypeErr::ExpectedDict::loc>("ExpectedDict", {"ty", "expression", "loc"}),
    named<&TypeErr::InstanceNotFound::kind, &TypeErr::InstanceNotFound::type_,
          &TypeErr::InstanceNotFound::loc>("InstanceNotFound", {"kind", "type_", "loc"}),
    named<&TypeErr::BinaryInstanceNotFound::kind, &TypeErr::BinaryInstanceNotFound::type1,
          &TypeErr::BinaryInstanceNotFound::type2, &TypeErr::BinaryInstanceNotFound::loc>(
        "BinaryInstanceNotFound", {"kind", "type1", "type2", "loc"}),
    named<&TypeErr::InvalidDimension::expected, &TypeErr::InvalidDimension::dim,
          &TypeErr::InvalidDimension::loc>("InvalidDimension", {"expected", "dim", "loc"}),
    named<&TypeErr::NotSubscriptable::type_, &TypeErr::NotSubscriptable::loc>("NotSubscriptable",
                                                                              {"type_", "loc"}),
    named_fields<TypeErr::DimensionMismatch>(
        "DimensionMismatch", {"shape", "subscript", "loc"},
        as<&TypeErr::DimensionMismatch::shape, DisplayShape>(),
        as<&TypeErr::DimensionMismatch::subscript, DisplayVec<TypeRef>>(),
        field<&TypeErr::DimensionMismatch::loc>()),
    named<&TypeErr::FirstDimensionMismatch::expected, &TypeErr::FirstDimensionMismatch::actual,
          &TypeErr::FirstDimensionMismatch::loc>("FirstDimensionMismatch",
                                                 {"expected", "actual", "loc"}),
    named<&TypeErr::InvalidAxis::axis, &TypeErr::InvalidAxis::ndim, &TypeErr::InvalidAxis::loc>(
        "InvalidAxis", {"axis", "ndim", "loc"}),
    named<&TypeErr::DuplicateAxis::axis, &TypeErr::DuplicateAxis::loc>("DuplicateAxis",
                                                                       {"axis", "loc"}),
    named<&TypeErr::Impossible::message>("Impossible", {"message"}),
    named<&TypeErr::CouldNotInferFunction::domain, &TypeErr::CouldNotInferFunction::codomain>(
        "CouldNotInferFunction", {"domain", "codomain"}),
    named_fields<TypeErr::DanglingFVarInPattern>(
        "DanglingFVarInPattern", {"name", "pattern", "loc"},
        field<&TypeErr::DanglingFVarInPattern::name>(),
        as<&TypeErr::DanglingFVarInPattern::pattern, BarePattern>(),
        field<&TypeErr::DanglingFVarInPattern::loc>()),
    unnamed<&TypeErr::ConversionError::error>("ConversionError"),
};

using Egglog = EgglogConversionError;
// NothingOnNonOptional has no data and prints as a bare name. EgglogError passes on a text under
// no label, while the mismatches label both sides: a node with 3 arguments where 2 were expected
// prints `ArityMismatch { node: .., expected: 2, actual: 3 }`.
constexpr AlternativeForm kEgglogErrorForms[] = {
    named<&Egglog::UnexpectedType::type>("UnexpectedType", {"type"}),
    named<&Egglog::ArityMismatch::node, &Egglog::ArityMismatch::expected,
          &Egglog::ArityMismatch::actual>("ArityMismatch", {"node", "expected", "actual"}),
    named<&Egglog::UnexpectedTerm::expected, &Egglog::UnexpectedTerm::actual>(
        "UnexpectedTerm", {"expected", "actual"}),
    unit<Egglog::NothingOnNonOptional>("NothingOnNonOptional"),
    named<&Egglog::TypeMismatch::expected, &Egglog::TypeMismatch::actual>("TypeMismatch",
                                                                          {"expected", "actual"}),
    unnamed<&Egglog::EgglogError::text>("EgglogError"),
};

using NsErr = NamespaceErrorMessage;
// All rows use labels, and UndefinedParameter has five of them, printed in the order of the member
// pointers. Swapping two pointers without their labels would still compile but show, for example,
// placeholders as decision variables.
constexpr AlternativeForm kNamespaceErrorForms[] = {
    named<&NsErr::UndefinedParameter::name, &NsErr::UndefinedParameter::decision_vars,
          &NsErr::UndefinedParameter::placeholders, &NsErr::UndefinedParameter::named_exprs,
          &NsErr::UndefinedParameter::category_labels>(
        "UndefinedParameter",
        {"name", "decision_vars", "placeholders", "named_exprs", "category_labels"}),
    named<&NsErr::ConflictingName::name, &NsErr::ConflictingName::kind,
          &NsErr::ConflictingName::type_>("ConflictingName", {"name", "kind", "type_"}),
    named<&NsErr::UndefinedCategoryLabel::name, &NsErr::UndefinedCategoryLabel::labels>(
        "UndefinedCategoryLabel", {"name", "labels"}),
};

using ModelErr = ModelErrorMessage;
// The first rows describe faults of the model itself with labelled fields; the last four wrap an
// error from another layer and add just a name around it. For a constraint c with 2 dimensions
// where 1 was expected the output is `InconsistentConstraintDimension { name: "c", expected_dim:
// 1, actual_dim: 2 }`. In ConflictingConstraintDefinition the member `new_` is labelled `new`,
// which matches `new_loc` beside it.
constexpr AlternativeForm kModelErrorForms[] = {
    named<&ModelErr::InconsistentDimensionAndShape::name,
          &ModelErr::InconsistentDimensionAndShape::dim,
          &ModelErr::InconsistentDimensionAndShape::shape>("InconsistentDimensionAndShape",
                                                           {"name", "dim", "shape"}),
    named<&ModelErr::ConflictingPlaceholderParameters::name,
          &ModelErr::ConflictingPlaceholderParameters::dict_params,
          &ModelErr::ConflictingPlaceholderParameters::array_params>(
        "ConflictingPlaceholderParameters", {"name", "dict_params", "array_params"}),
    named<&ModelErr::ConflictingDecisionVariableParameters::name>(
        "ConflictingDecisionVariableParameters", {"name"}),
    unit<ModelErr::NestedConstraintNotSupported>("NestedConstraintNotSupported"),
    unit<ModelErr::JaggedArrayConstraintNotSupported>("JaggedArrayConstraintNotSupported"),
    named<&ModelErr::ConflictingConstraintDefinition::name,
          &ModelErr::ConflictingConstraintDefinition::existing,
          &ModelErr::ConflictingConstraintDefinition::existing_loc,
          &ModelErr::ConflictingConstraintDefinition::new_,
          &ModelErr::ConflictingConstraintDefinition::new_loc>(
        "ConflictingConstraintDefinition", {"name", "existing", "existing_loc", "new", "new_loc"}),
    named<&ModelErr::InconsistentConstraintDimension::name,
          &ModelErr::InconsistentConstraintDimension::expected_dim,
          &ModelErr::InconsistentConstraintDimension::actual_dim>(
        "InconsistentConstraintDimension", {"name", "expected_dim", "actual_dim"}),
    named<&ModelErr::ConstraintMustBeComparison::expression>("ConstraintMustBeComparison",
                                                             {"expression"}),
    named<&ModelErr::NamedExprNotOmmxStorable::name,
          &ModelErr::NamedExprNotOmmxStorable::type_name>("NamedExprNotOmmxStorable",
                                                          {"name", "type_name"}),
    named<&ModelErr::InvalidNonFiniteBound::name, &ModelErr::InvalidNonFiniteBound::bound,
          &ModelErr::InvalidNonFiniteBound::value>("InvalidNonFiniteBound",
                                                   {"name", "bound", "value"}),
    named<&ModelErr::TooManyDimensions::name, &ModelErr::TooManyDimensions::ndim,
          &ModelErr::TooManyDimensions::maximum>("TooManyDimensions", {"name", "ndim", "maximum"}),
    unnamed<&ModelErr::EgglogError::error>("EgglogError"),
    unnamed<&ModelErr::Namespace::error>("Namespace"),
    unnamed<&ModelErr::TypeError::error>("TypeError"),
    unnamed<&ModelErr::ConversionError::error>("ConversionError"),
};

using ModelStep = ModelCallStackItem;
// The labels `TypingCallstackItem` and `NamespaceCallStackItem` are cased differently and are
// printed exactly so; making them alike here would change the debug text.
constexpr AlternativeForm kModelItemForms[] = {
    unnamed<&ModelStep::TypingCallstackItem::frame>("TypingCallstackItem"),
    unnamed<&ModelStep::NamespaceCallStackItem::item>("NamespaceCallStackItem"),
    named<&ModelStep::AddConstraint::name, &ModelStep::AddConstraint::loc>("AddConstraint",
                                                                           {"name", "loc"}),
};

using ArrayErr = DelayedArrayError;
// ShapeMismatch labels its two sides so that left and right cannot be confused, whereas ShapeError
// has one reason and prints it in parentheses.
constexpr AlternativeForm kDelayedArrayErrorForms[] = {
    named<&ArrayErr::ShapeMismatch::lhs, &ArrayErr::ShapeMismatch::rhs>("ShapeMismatch",
                                                                        {"lhs", "rhs"}),
    unnamed<&ArrayErr::ShapeError::reason>("ShapeError"),
};

// MismatchedTerm is a plain struct without alternatives, so debug_fmt writes it through
// write_record with this single row.
constexpr AlternativeForm kMismatchedTermForms[] = {
    named<&MismatchedTerm::rendered, &MismatchedTerm::loc>("MismatchedTerm", {"rendered", "loc"}),
};
// The category's one variant, whose name the record does not repeat.
constexpr AlternativeForm kJaggedArrayErrorForms[] = {
    named<&JaggedArrayError::dims>("NonUniformDimensions", {"dims"}),
};

}  // namespace
}  // namespace field_table

using field_table::write_alternative;
using support::DebugWriter;

namespace {

// The one place that decides how a shared term prints, used by the seven overloads for the handle
// types below. The pointee is written as a plain value, so the output shows no sign of the
// sharing: a handle to a type prints just as the type would.
template <class Pointee>
void write_shared_term(DebugWriter& w, const SharedTerm<Pointee>& ref) {
  // The handle has to be tested before `*ref`. An empty one becomes the bare word `null`, which
  // keeps its place in a list or under its label.
  if (ref)
    w.value(*ref);
  else
    w.unit("null");
}

}  // namespace

// A function with its own name and not an overload of debug_fmt, because the sense is a
// std::uint8_t and an overload could not tell it from any other small number. Written with `unit`,
// the name comes out as a bare word without quotes.
void debug_problem_sense(DebugWriter& w, std::uint8_t sense) { w.unit(problem_sense_name(sense)); }

// One overload for each handle type, all forwarding to write_shared_term, which deduces the
// pointee. A new handle type needs its own line here to get the same treatment of empty handles.
void debug_fmt(DebugWriter& w, const TypeRef& ref) { write_shared_term(w, ref); }
void debug_fmt(DebugWriter& w, const LocatedTypeRef& ref) { write_shared_term(w, ref); }
void debug_fmt(DebugWriter& w, const LocatedLatexTypeRef& ref) { write_shared_term(w, ref); }
void debug_fmt(DebugWriter& w, const TypedExprRef& ref) { write_shared_term(w, ref); }
void debug_fmt(DebugWriter& w, const LatexExprRef& ref) { write_shared_term(w, ref); }
void debug_fmt(DebugWriter& w, const PlainExprRef& ref) { write_shared_term(w, ref); }
// Prints the pattern as the handle's target prints itself. A field that should appear without its
// span goes through the BarePattern view in the tables above instead.
void debug_fmt(DebugWriter& w, const PatternRef& ref) { write_shared_term(w, ref); }

// Writes the active alternative of one frame. The name TypingFrame is not part of the text, which
// begins with the check or inference step, such as `CheckToBool { type_: .., loc: .. }`.
void debug_fmt(DebugWriter& w, const TypingFrame& frame) {
  write_alternative<field_table::kFrameForms>(w, frame.value);
}
// Fields that hold expressions or types come back to the handle overloads above, so a part that
// was never set appears as `null` and does not stop the error from being printed.
void debug_fmt(DebugWriter& w, const TypeErrorMessage& error) {
  write_alternative<field_table::kTypeErrorForms>(w, error.value);
}
// No variant is involved, so the record itself is passed and its type name opens the output:
// `MismatchedTerm { rendered: .., loc: .. }`.
void debug_fmt(DebugWriter& w, const MismatchedTerm& term) {
  field_table::write_record<field_table::kMismatchedTermForms>(w, term);
}
void debug_fmt(DebugWriter& w, const EgglogConversionError& error) {
  write_alternative<field_table::kEgglogErrorForms>(w, error.value);
}
void debug_fmt(DebugWriter& w, const NamespaceErrorMessage& error) {
  write_alternative<field_table::kNamespaceErrorForms>(w, error.value);
}
// For the four wrapping alternatives the text goes on into the carried error, so one model error
// can print several nested names, the outermost being the model's.
void debug_fmt(DebugWriter& w, const ModelErrorMessage& error) {
  write_alternative<field_table::kModelErrorForms>(w, error.value);
}
// Prints a single step. Its `name` and `loc` appear for AddConstraint alone; the other two
// alternatives hand over to the step they wrap.
void debug_fmt(DebugWriter& w, const ModelCallStackItem& item) {
  write_alternative<field_table::kModelItemForms>(w, item.value);
}
void debug_fmt(DebugWriter& w, const DelayedArrayError& error) {
  write_alternative<field_table::kDelayedArrayErrorForms>(w, error.value);
}
// The struct has no variant, yet its row names a variant: the output is `NonUniformDimensions {
// dims: .. }` without the word JaggedArrayError. Where the compiler's error carries it, that word
// is added by the outer row, giving `JaggedArrayError(NonUniformDimensions { dims: .. })`.
void debug_fmt(DebugWriter& w, const JaggedArrayError& error) {
  field_table::write_record<field_table::kJaggedArrayErrorForms>(w, error);
}

// The record behind the handle prints itself through its own `debug`, so the tables can show
// records of other layers without knowing their types. This is what lets write_located_record in
// the compiler's forms take a constraint and a problem alike. An empty handle prints `null`, as
// for shared terms.
void debug_fmt(DebugWriter& w, const HeldRef& record) {
  if (record)
    record->debug(w);
  else
    w.unit("null");
}
// Differs from the debug form on an empty handle: the result is an empty string and not `null`. A
// caller that must tell an empty handle from a record with empty text has to test the handle
// itself.
std::string held_text(const HeldRef& record) { return record ? record->text() : std::string(); }

}  // namespace bq::diagnostics
