// The field tables of the instance compiler's records and of the records that travel inside
// them (namespaces, constraint detection, random generation).
#include "diagnostics/debug/compiler_debug_forms.h"

#include <string_view>

#include "ast/conversion_error.h"
#include "ast/debug/debug_forms.h"
#include "ast/debug/field_table.h"
#include "ast/expr.h"
#include "ast/type.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/constraint_detection_error.h"
#include "diagnostics/records/constraint_namespace_error.h"
#include "diagnostics/records/delayed_array_error.h"
#include "diagnostics/records/dvar_namespace_error.h"
#include "diagnostics/records/instance_generation_error.h"
#include "diagnostics/records/item_ref.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"

namespace bq::diagnostics {
// The tables of the records, with the views some of their fields print through.
namespace field_table {
using namespace ast::field_table;
namespace {

// A held model record with the span of the user's code: `Located { inner, src_span }`.
struct LocatedRecord {
  // Held by value, so building a LocatedRecord copies the handle and not the record behind it. An
  // empty handle prints as `null` through debug_fmt(HeldRef).
  HeldRef inner;
  ast::SrcSpan src_span;
};
// One row is enough because LocatedRecord is a plain struct with a single form. It goes through
// write_record, which needs no variant, while the records with alternatives go through
// write_alternative.
constexpr AlternativeForm kLocatedRecordForms[] = {
    named<&LocatedRecord::inner, &LocatedRecord::src_span>("Located", {"inner", "src_span"}),
};
// The call-stack items keep the record and its span as two members side by side, but the output
// nests them in one value. This joins them in a temporary, so an EvalProblem with problem P and
// span S prints `EvalProblem { problem: Located { inner: P, src_span: S } }`.
void write_located_record(DebugWriter& w, const HeldRef& inner, const ast::SrcSpan& src_span) {
  write_record<kLocatedRecordForms>(w, LocatedRecord{inner, src_span});
}

// The member is printed without a label, so id 7 gives `ConstraintId(7)`. The UnknownId row of the
// constraint namespace table also reaches this form, by viewing its bare integer as a
// ConstraintId.
constexpr AlternativeForm kConstraintIdForms[] = {unnamed<&ConstraintId::id>("ConstraintId")};
// `DecisionVar("x")`: the form at the position of the item's kind.
constexpr AlternativeForm kItemRefForms[] = {
    unnamed<&ItemRef::name>("DecisionVar"),
    unnamed<&ItemRef::name>("Placeholder"),
    unnamed<&ItemRef::name>("NamedExpr"),
};

// A decision variable's id as `DecisionVarId(4)`.
struct DecisionVarIdForm {
  // The view has this one member so that `as<.., DecisionVarIdForm>` can build it straight from
  // the bare id an error carries.
  std::uint64_t id;
};
// Without this wrapper the id would print as a naked number, and a reader could not tell a
// decision variable's id from a constraint's. It stays local to the tables, as just the UnknownId
// row of kDVarErrorForms uses it.
void debug_fmt(DebugWriter& w, const DecisionVarIdForm& v) { w.tuple("DecisionVarId").field(v.id); }

using CompilerErr = CompilerErrorMessage;
// In a row the nth label belongs to the nth member pointer, so both lists must be reordered
// together: index 5, dim 0, size 3 prints `IndexOutOfBound { index: 5, dim: 0, size: 3 }`. The
// labels are output text and are not derived from the members: `operator_` is shown as `operator`.
// Rows made with `unnamed` print their one field in parentheses, which is how the errors carried
// from other layers appear, for example `TypeError(..)`.
constexpr AlternativeForm kCompilerErrorForms[] = {
    named<&CompilerErr::DanglingBoundVariable::index, &CompilerErr::DanglingBoundVariable::loc>(
        "DanglingBoundVariable", {"index", "loc"}),
    named<&CompilerErr::MissingPlaceholderValue::name, &CompilerErr::MissingPlaceholderValue::spec>(
        "MissingPlaceholderValue", {"name", "spec"}),
    named<&CompilerErr::UndefinedInstanceValue::name,
          &CompilerErr::UndefinedInstanceValue::candidates>("UndefinedInstanceValue",
                                                            {"name", "candidates"}),
    named<&CompilerErr::MissingCategoryLabel::name>("MissingCategoryLabel", {"name"}),
    named<&CompilerErr::ConflictingNameWithNonPlaceholder::name,
          &CompilerErr::ConflictingNameWithNonPlaceholder::kind>(
        "ConflictingNameWithNonPlaceholder", {"name", "kind"}),
    named<&CompilerErr::CyclicParameterDependency::cycle>("CyclicParameterDependency", {"cycle"}),
    named<&CompilerErr::InvalidApplication::head, &CompilerErr::InvalidApplication::loc>(
        "InvalidApplication", {"head", "loc"}),
    named<&CompilerErr::Impossible::message>("Impossible", {"message"}),
    named<&CompilerErr::IndexOutOfBound::index, &CompilerErr::IndexOutOfBound::dim,
          &CompilerErr::IndexOutOfBound::size>("IndexOutOfBound", {"index", "dim", "size"}),
    named<&CompilerErr::JaggedSubscriptOutOfBound::subscripts>("JaggedSubscriptOutOfBound",
                                                               {"subscripts"}),
    named<&CompilerErr::StepCannotBeZero::construct>("StepCannotBeZero", {"construct"}),
    named<&CompilerErr::EmptyFold::operator_>("EmptyFold", {"operator"}),
    unnamed<&CompilerErr::JsonSerializeError::text>("JsonSerializeError"),
    unnamed<&CompilerErr::OmmxError::text>("OmmxError"),
    named<&CompilerErr::LenAtExceedsDimension::index,
          &CompilerErr::LenAtExceedsDimension::shape_len>("LenAtExceedsDimension",
                                                          {"index", "shape_len"}),
    named<&CompilerErr::PositiveLenAtOnJaggedArray::index>("PositiveLenAtOnJaggedArray", {"index"}),
    named<&CompilerErr::InvalidDictKey::value>("InvalidDictKey", {"value"}),
    named<&CompilerErr::UndefinedFixedVariable::names>("UndefinedFixedVariable", {"names"}),
    named<&CompilerErr::FixedValueOutOfDomain::name, &CompilerErr::FixedValueOutOfDomain::value,
          &CompilerErr::FixedValueOutOfDomain::subscript,
          &CompilerErr::FixedValueOutOfDomain::domain>("FixedValueOutOfDomain",
                                                       {"name", "value", "subscript", "domain"}),
    unnamed<&CompilerErr::OmmxConstraintHintError::text>("OmmxConstraintHintError"),
    named<&CompilerErr::ScalarFixedValueForIndexedVariable::name,
          &CompilerErr::ScalarFixedValueForIndexedVariable::value,
          &CompilerErr::ScalarFixedValueForIndexedVariable::domain>(
        "ScalarFixedValueForIndexedVariable", {"name", "value", "domain"}),
    named<&CompilerErr::SubscriptedFixedValueForScalarVariable::name,
          &CompilerErr::SubscriptedFixedValueForScalarVariable::value,
          &CompilerErr::SubscriptedFixedValueForScalarVariable::subscript>(
        "SubscriptedFixedValueForScalarVariable", {"name", "value", "subscript"}),
    unnamed<&CompilerErr::TensorError::error>("TensorError"),
    unnamed<&CompilerErr::DVarNamespaceError::error>("DVarNamespaceError"),
    unnamed<&CompilerErr::ConstraintNamespaceError::error>("ConstraintNamespaceError"),
    unnamed<&CompilerErr::ConstraintDetectionError::error>("ConstraintDetectionError"),
    unnamed<&CompilerErr::JaggedArrayError::error>("JaggedArrayError"),
    unnamed<&CompilerErr::InstanceGenerationError::error>("InstanceGenerationError"),
    unnamed<&CompilerErr::NamespaceError::error>("NamespaceError"),
    unnamed<&CompilerErr::TypeError::error>("TypeError"),
    unnamed<&CompilerErr::ConversionError::error>("ConversionError"),
};

using CompilerStep = CompilerCallStackItem;

// The evaluated expression of either phase: `Left(plain)` or `Right(annotated)`, located.
void write_either_phase_located(DebugWriter& w, const CompilerStep::EvalExprAs& i) {
  // The plain expression wins when it is set. The other branch does not test annotated_expr, so an
  // item without a plain expression is always shown as `Right(..)`. The fields go out whole, with
  // their location, because EvalExprAs has no separate `loc` label in its row.
  if (i.expr)
    w.tuple("Left").field(i.expr);
  else
    w.tuple("Right").field(i.annotated_expr);
}
// The row for EvalConstraints has the single label `constraint`; the span is printed inside that
// value as `src_span` and not beside it. `from` hands over the whole item because the value is put
// together from two of its members.
void write_constraint(DebugWriter& w, const CompilerStep::EvalConstraints& i) {
  write_located_record(w, i.constraint, i.src_span);
}
// Same scheme as write_constraint. The member read here is `problem`, and the label comes from the
// row in kCompilerItemForms, so renaming what is printed means changing the row and not this
// function.
void write_problem(DebugWriter& w, const CompilerStep::EvalProblem& i) {
  write_located_record(w, i.problem, i.src_span);
}

// EvalConstraintHint shows the hint, not which kind it is (the hint's own form says so).
constexpr AlternativeForm kCompilerItemForms[] = {
    named<&CompilerStep::EvalExpr::repr, &CompilerStep::EvalExpr::loc>("EvalExpr", {"repr", "loc"}),
    named_fields<CompilerStep::EvalExprAs>("EvalExprAs", {"expr", "type_"},
                                           from<&write_either_phase_located>(),
                                           field<&CompilerStep::EvalExprAs::type_>()),
    named<&CompilerStep::EvalAsFunction::expr>("EvalAsFunction", {"expr"}),
    named<&CompilerStep::EvalBool::expr>("EvalBool", {"expr"}),
    named<&CompilerStep::CheckPlaceholderValue::name, &CompilerStep::CheckPlaceholderValue::loc>(
        "CheckPlaceholderValue", {"name", "loc"}),
    named<&CompilerStep::RegisterDVar::name, &CompilerStep::RegisterDVar::dvar,
          &CompilerStep::RegisterDVar::loc>("RegisterDVar", {"name", "dvar", "loc"}),
    named<&CompilerStep::EvalRangedConstraints::name,
          &CompilerStep::EvalRangedConstraints::id_start,
          &CompilerStep::EvalRangedConstraints::range, &CompilerStep::EvalRangedConstraints::body,
          &CompilerStep::EvalRangedConstraints::loc>("EvalRangedConstraints",
                                                     {"name", "id_start", "range", "body", "loc"}),
    named_fields<CompilerStep::EvalConstraints>("EvalConstraints", {"constraint"},
                                                from<&write_constraint>()),
    named_fields<CompilerStep::EvalProblem>("EvalProblem", {"problem"}, from<&write_problem>()),
    named<&CompilerStep::EvalObjective::objective>("EvalObjective", {"objective"}),
    named<&CompilerStep::EvalConstraintHints::hints, &CompilerStep::EvalConstraintHints::loc>(
        "EvalConstraintHints", {"hints", "loc"}),
    named<&CompilerStep::EvalConstraintHint::hint, &CompilerStep::EvalConstraintHint::loc>(
        "EvalConstraintHint", {"hint", "loc"}),
    named<&CompilerStep::CreateCompiler::loc>("CreateCompiler", {"loc"}),
    unnamed<&CompilerStep::TypingCallstackItem::frame>("TypingCallstackItem"),
    unnamed<&CompilerStep::NamespaceCallstack::item>("NamespaceCallstack"),
    unnamed<&CompilerStep::ConstraintDetectionCallstack::item>("ConstraintDetectionCallstack"),
    unnamed<&CompilerStep::InstanceGenerationCallstack::item>("InstanceGenerationCallstack"),
};

using GenStep = GenerationCallStackItem;
// Steps without data use `unit`, which takes the alternative's type as its argument because there
// is no member pointer to tell which alternative is meant. They print as a bare name, such as
// `GenerateArray`, while `GenerateElement { type_: .. }` shows what it was working on. Giving a
// step its first field means moving its row from `unit` to `named` or `unnamed`, or the field will
// not show.
constexpr AlternativeForm kGenerationItemForms[] = {
    unit<GenStep::GenerateRandomData>("GenerateRandomData"),
    named<&GenStep::GenerateCategoryLabel::name>("GenerateCategoryLabel", {"name"}),
    unit<GenStep::GeneratePlaceholderValue>("GeneratePlaceholderValue"),
    named<&GenStep::GenerateElement::type_>("GenerateElement", {"type_"}),
    unit<GenStep::GenerateArray>("GenerateArray"),
    unit<GenStep::GenerateJaggedArray>("GenerateJaggedArray"),
    unit<GenStep::GeneratePartialDict>("GeneratePartialDict"),
    unit<GenStep::GenerateTotalDict>("GenerateTotalDict"),
    unit<GenStep::GenerateDictKey>("GenerateDictKey"),
};

using GenErr = InstanceGenerationErrorMessage;
// GeneratedInvalidValue carries another error and adds just its name and parentheses around that
// error's own form. The other rows label their data, so an empty value range shows both the range
// and the dtype it was meant for: `EmptyValueRangeInRandomGeneration { range: .., dtype: .. }`.
constexpr AlternativeForm kGenerationErrorForms[] = {
    named<&GenErr::EmptyRangeNatTypeInRandomGeneration::expression>(
        "EmptyRangeNatTypeInRandomGeneration", {"expression"}),
    named<&GenErr::EmptyCategoryLabelTypeInRandomGeneration::name>(
        "EmptyCategoryLabelTypeInRandomGeneration", {"name"}),
    named<&GenErr::EmptyValueRangeInRandomGeneration::range,
          &GenErr::EmptyValueRangeInRandomGeneration::dtype>("EmptyValueRangeInRandomGeneration",
                                                             {"range", "dtype"}),
    named<&GenErr::EmptySizeRangeInRandomGeneration::range>("EmptySizeRangeInRandomGeneration",
                                                            {"range"}),
    named<&GenErr::MissingPlaceholderSchema::name, &GenErr::MissingPlaceholderSchema::spec>(
        "MissingPlaceholderSchema", {"name", "spec"}),
    unnamed<&GenErr::GeneratedInvalidValue::error>("GeneratedInvalidValue"),
    named<&GenErr::UnboundedDictKeysInRandomGeneration::name,
          &GenErr::UnboundedDictKeysInRandomGeneration::keys>("UnboundedDictKeysInRandomGeneration",
                                                              {"name", "keys"}),
};

using DVarErr = DVarNamespaceError;
// UnknownId uses `unnamed_fields` with a view because its member is a bare integer: id 7 prints
// `UnknownId(DecisionVarId(7))`, where plain `unnamed` would give `UnknownId(7)`. The other rows
// print their members as they are, so they can use the shorter `named` and `unnamed`.
constexpr AlternativeForm kDVarErrorForms[] = {
    unnamed_fields<DVarErr::UnknownId>("UnknownId",
                                       as<&DVarErr::UnknownId::id, DecisionVarIdForm>()),
    unnamed<&DVarErr::UnknownName::name>("UnknownName"),
    unnamed<&DVarErr::AlreadyRegisteredName::name>("AlreadyRegisteredName"),
    named<&DVarErr::SubscriptOutOfRange::name, &DVarErr::SubscriptOutOfRange::subscript,
          &DVarErr::SubscriptOutOfRange::what, &DVarErr::SubscriptOutOfRange::shape>(
        "SubscriptOutOfRange", {"name", "subscript", "what", "shape"}),
    unnamed<&DVarErr::BoundError::message>("BoundError"),
    named<&DVarErr::InvalidDecisionVar::name, &DVarErr::InvalidDecisionVar::subscript,
          &DVarErr::InvalidDecisionVar::error>("InvalidDecisionVar",
                                               {"name", "subscript", "error"}),
    unnamed<&DVarErr::ConversionError::error>("ConversionError"),
};

using ConstraintNsErr = ConstraintNamespaceErrorMessage;
// SubscriptSizeError shows the expected length, not the one the subscript has.
constexpr AlternativeForm kConstraintNamespaceErrorForms[] = {
    unnamed_fields<ConstraintNsErr::UnknownId>("UnknownId",
                                               as<&ConstraintNsErr::UnknownId::id, ConstraintId>()),
    unnamed<&ConstraintNsErr::UnknownName::name>("UnknownName"),
    named<&ConstraintNsErr::ConflictingDefinition::name,
          &ConstraintNsErr::ConflictingDefinition::subscript,
          &ConstraintNsErr::ConflictingDefinition::existing,
          &ConstraintNsErr::ConflictingDefinition::new_>("ConflictingDefinition",
                                                         {"name", "subscript", "existing", "new"}),
    named<&ConstraintNsErr::SubscriptSizeError::name,
          &ConstraintNsErr::SubscriptSizeError::expected,
          &ConstraintNsErr::SubscriptSizeError::subscript>("SubscriptSizeError",
                                                           {"name", "expected", "subscript"}),
};

using DetectionErr = ConstraintDetectionErrorMessage;
// These errors travel inside a compiler error, so their text is usually read nested, as in
// `ConstraintDetectionError(ModelError(..))`. The wrapping rows therefore add nothing but their
// name, and the details come from the carried record.
constexpr AlternativeForm kDetectionErrorForms[] = {
    named<&DetectionErr::ConstraintOutOfDomain::name, &DetectionErr::ConstraintOutOfDomain::subs>(
        "ConstraintOutOfDomain", {"name", "subs"}),
    unnamed<&DetectionErr::EgglogError::error>("EgglogError"),
    unnamed<&DetectionErr::ModelError::error>("ModelError"),
};

using DetectionStep = ConstraintDetectionCallStackItem;
// A step of detection appears in the compiler's stack as
// `ConstraintDetectionCallstack(RegisterConstraint { name: .., loc: .. })`. ModelItem adds one
// more layer in the same way, around a step of the model's own stack.
constexpr AlternativeForm kDetectionItemForms[] = {
    named<&DetectionStep::RegisterConstraint::name, &DetectionStep::RegisterConstraint::loc>(
        "RegisterConstraint", {"name", "loc"}),
    unnamed<&DetectionStep::ModelItem::item>("ModelItem"),
};

}  // namespace
}  // namespace field_table

using field_table::write_alternative;
using support::DebugWriter;

// No position is passed to write_record, since the table has a single row.
void debug_fmt(DebugWriter& w, ConstraintId id) {
  field_table::write_record<field_table::kConstraintIdForms>(w, id);
}

void debug_fmt(DebugWriter& w, const ItemRef& item) {
  // The three rows of kItemRefForms read the same member, `name`, so nothing but the position
  // tells them apart. If the enumerators were reordered without this check, the code would still
  // compile and a placeholder could print as `DecisionVar(..)`. A change to Kind has to be made in
  // the table and here as well.
  static_assert(static_cast<std::size_t>(ItemRef::Kind::DecisionVar) == 0 &&
                static_cast<std::size_t>(ItemRef::Kind::Placeholder) == 1 &&
                static_cast<std::size_t>(ItemRef::Kind::NamedExpr) == 2);
  // The kind's number is the row to use: a NamedExpr item called x has kind 2, takes the third row
  // and prints `NamedExpr("x")`. The kind must be one of the three enumerators, because the table
  // has no row for another value.
  field_table::write_record<field_table::kItemRefForms>(w, item,
                                                        static_cast<std::size_t>(item.kind));
}

// What is passed on is the variant and not the message around it, so the output starts with the
// alternative's name, such as `StepCannotBeZero { construct: .. }`, and CompilerErrorMessage
// itself never shows. The other overloads that call write_alternative work the same way.
void debug_fmt(DebugWriter& w, const CompilerErrorMessage& error) {
  write_alternative<field_table::kCompilerErrorForms>(w, error.value);
}
// Items that wrap a frame of another layer print as that layer's form inside their own name. A
// type check met while compiling reads `TypingCallstackItem(Check { expression: .., type_: .. })`.
void debug_fmt(DebugWriter& w, const CompilerCallStackItem& item) {
  write_alternative<field_table::kCompilerItemForms>(w, item.value);
}
// Prints one step and not the stack. When a step is wrapped by the compiler's
// InstanceGenerationCallstack item, this form appears in its parentheses.
void debug_fmt(DebugWriter& w, const GenerationCallStackItem& item) {
  write_alternative<field_table::kGenerationItemForms>(w, item.value);
}
// Reached on its own or through CompilerErr::InstanceGenerationError, whose row puts its name and
// parentheses around this text.
void debug_fmt(DebugWriter& w, const InstanceGenerationErrorMessage& error) {
  write_alternative<field_table::kGenerationErrorForms>(w, error.value);
}
// The table behind this call has two alternatives that wrap or quote a lower error,
// ConversionError and BoundError: the first prints a record's own form, the second just its
// message.
void debug_fmt(DebugWriter& w, const DVarNamespaceError& error) {
  write_alternative<field_table::kDVarErrorForms>(w, error.value);
}
// The order of output is that of the table and not of the struct. SubscriptSizeError declares
// name, subscript, expected, but a message for c with expected 2 prints `SubscriptSizeError {
// name: "c", expected: 2, subscript: [..] }`. Likewise the member `new_` of ConflictingDefinition
// is shown under the label `new`.
void debug_fmt(DebugWriter& w, const ConstraintNamespaceErrorMessage& error) {
  write_alternative<field_table::kConstraintNamespaceErrorForms>(w, error.value);
}
// ConstraintOutOfDomain is the one alternative here with labelled fields, `name` and `subs`; the
// other two pass on the form of the error they carry.
void debug_fmt(DebugWriter& w, const ConstraintDetectionErrorMessage& error) {
  write_alternative<field_table::kDetectionErrorForms>(w, error.value);
}
// Prints the step by itself; the name ConstraintDetectionCallstack is added by the compiler's
// table when the step sits in the compiler's stack.
void debug_fmt(DebugWriter& w, const ConstraintDetectionCallStackItem& item) {
  write_alternative<field_table::kDetectionItemForms>(w, item.value);
}

}  // namespace bq::diagnostics
