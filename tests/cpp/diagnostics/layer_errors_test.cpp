/*
 * Checks how errors of the typing, model, compiler and look-up layers turn into a code, an
 * internal flag, a Python exception class, a message and a full report. Where one layer wraps
 * another's error, the code and the flag come from the innermost error, while the class can also
 * depend on the wrapping layer. The tables of cases hold such pairs side by side. The later tests
 * push call stack items onto an error, innermost first, and compare the order in which the
 * different texts list them.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "ast/conversion_error.h"
#include "ast/expr.h"
#include "ast/type.h"
#include "diagnostics/catalogue/catalogue.h"
#include "diagnostics/catalogue/catalogue_message.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/constraint_detection_error.h"
#include "diagnostics/records/constraint_namespace_error.h"
#include "diagnostics/records/delayed_array_error.h"
#include "diagnostics/records/dvar_namespace_error.h"
#include "diagnostics/records/egglog_conversion_error.h"
#include "diagnostics/records/instance_generation_error.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/namespace_error.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "diagnostics/rendering/error_reports.h"
#include "diagnostics/text_record.h"
#include "each_variant.h"
#include "support/internal_error.h"

namespace bq::diagnostics {
namespace {

using K = PyExceptionKind;
using support::Symbol;
using ME = ModelErrorMessage;
using CE = CompilerErrorMessage;
using TypeMessage = TypeErrorMessage;

// Used in several wrappings below. The code stays E-TE0508 in all of them, but the class changes:
// ValueError directly in a model or compiler error, ModelingError inside a decision variable
// look-up error, and ModuleTypeError inside a type error.
ast::ConversionError divide_by_zero() { return ast::ConversionError::DivideByZero{"x"}; }
// The counterpart to the division error: wrapped directly in a model error, this one gives
// ModuleTypeError and not ValueError, so the class also depends on which conversion error is held.
ast::ConversionError could_not_convert() {
  return ast::ConversionError::CouldNotConvertValue{"a", "b"};
}
// Returns its argument unchanged. The parameter type is the point: it lets a case write a braced
// alternative, which is converted to the full message type before being nested in another error.
TypeMessage typing(TypeMessage t) { return t; }

// Error values are built empty and filled in by the raising code; a category whose first
// variant cannot be value-initialised cannot be declared without an initial value.
static_assert(std::is_default_constructible_v<ModelErrorMessage>);
static_assert(std::is_default_constructible_v<NamespaceErrorMessage>);
static_assert(std::is_default_constructible_v<TypeErrorMessage>);
static_assert(std::is_default_constructible_v<CompilerErrorMessage>);
static_assert(std::is_default_constructible_v<DVarNamespaceError>);
static_assert(std::is_default_constructible_v<ConstraintNamespaceErrorMessage>);
static_assert(std::is_default_constructible_v<InstanceGenerationErrorMessage>);
// Call stack items are held to the same rule as the error categories. The check runs at compile
// time, so breaking it stops the build of this test.
static_assert(std::is_default_constructible_v<CompilerCallStackItem>);
static_assert(std::is_default_constructible_v<TypingFrame>);

// The tree layer builds its message by its own function, apart from the catalogue's templates.
// This test fills the template of the same code with the same values and requires equal texts, so
// a change of wording has to be made in both places.
TEST(ConversionErrors, MessagesAgreeWithTheCatalogue) {
  const std::vector<ast::ConversionError> cases = {
      ast::ConversionError::CouldNotConvertValue{"tuple", "subscript item"},
      ast::ConversionError::ValueOutOfRange{"7", "[0, 3)"},
      ast::ConversionError::JaggedArrayDepthUndetermined{},
      ast::ConversionError::ShapeError{"incompatible shapes"},
      ast::ConversionError::CategoryLabelCannotBeConstrained{"L"},
      ast::ConversionError::InvalidLogicalOperationInvolvingDecisionVariable{"comparison", "float",
                                                                             "int"},
      divide_by_zero(),
      ast::ConversionError::OmmxCoefficientError{"the coefficient is NaN"},
  };
  for (const ast::ConversionError& e : cases) {
    // Fresh for each case, so arguments of one error cannot leak into the template of the next.
    TemplateArgs args;
    std::visit(
        [&](const auto& v) {
          using V = std::decay_t<decltype(v)>;
          using C = ast::ConversionError;
          // The visitor is instantiated for each alternative, and the fields differ between them,
          // so the choice must be made with if constexpr: an ordinary if would not compile. An
          // alternative without a branch, such as JaggedArrayDepthUndetermined, leaves the
          // arguments empty. A new case whose template has placeholders needs a branch here.
          if constexpr (std::is_same_v<V, C::CouldNotConvertValue>)
            args.with("from", v.from).with("to", v.to);
          else if constexpr (std::is_same_v<V, C::ValueOutOfRange>)
            args.with("value", v.value).with("range", v.range);
          else if constexpr (std::is_same_v<V, C::ShapeError>)
            args.then(v.description);
          else if constexpr (std::is_same_v<V, C::OmmxCoefficientError>)
            args.then(v.description);
          else if constexpr (std::is_same_v<V, C::CategoryLabelCannotBeConstrained>)
            args.with("name", v.name);
          else if constexpr (std::is_same_v<V, C::InvalidLogicalOperationInvolvingDecisionVariable>)
            args.with("lhs", v.lhs);
          else if constexpr (std::is_same_v<V, C::DivideByZero>)
            args.with("lhs", v.lhs);
        },
        e.error);
    // Both sides start from the same error value, and the code picks the row, so a wrong code
    // shows up as a difference in text.
    EXPECT_EQ(ast::conversion_error_message(e), catalogue_message(conversion_error_code(e), args));
    // EXPECT_STREQ reads null-terminated text, which the temporary std::string provides. The
    // temporary lives until the comparison is done.
    EXPECT_STREQ(entry_for(conversion_error_code(e)).variant,
                 std::string(ast::conversion_error_variant_name(e.position())).c_str());
  }
}

// Reads three things from one error value and compares them with a row of expectations. The plain
// model errors have E-MD00 codes and their own class, and the wrapping ones show the code of what
// they hold, such as E-IE0004 for an e-graph conversion error.
TEST(ModelErrors, CodeInternalAndClassByVariant) {
  struct Case {
    ModelErrorMessage error;
    const char* code;
    bool internal;
    K kind;
  };
  // The class cannot be derived from the code alone. E-TE0508 is listed twice: inside a type error
  // it gives ModuleTypeError, and as a direct conversion error it gives ValueError. Three direct
  // conversion errors in turn give three classes, ValueError, ModuleTypeError and ModelingError,
  // depending on the alternative held.
  const Case cases[] = {
      {{ME::InconsistentDimensionAndShape{Symbol::intern("p"), 2, {}}},
       "E-MD0000",
       false,
       K::ModelingError},
      {{ME::ConflictingPlaceholderParameters{Symbol::intern("p"), {}, {}}},
       "E-MD0001",
       false,
       K::ValueError},
      {{ME::ConflictingDecisionVariableParameters{Symbol::intern("x")}},
       "E-MD0002",
       false,
       K::ValueError},
      {{ME::NestedConstraintNotSupported{}}, "E-MD0003", false, K::ModelingError},
      {{ME::JaggedArrayConstraintNotSupported{}}, "E-MD0004", false, K::ModelingError},
      {{ME::ConflictingConstraintDefinition{}}, "E-MD0005", false, K::ModelingError},
      {{ME::InconsistentConstraintDimension{}}, "E-MD0006", false, K::ModelingError},
      {{ME::ConstraintMustBeComparison{"x"}}, "E-MD0007", false, K::ValueError},
      {{ME::NamedExprNotOmmxStorable{"n", "str"}}, "E-MD0008", false, K::BuiltinTypeError},
      {{ME::InvalidNonFiniteBound{Symbol::intern("x"), "lower", "nan"}},
       "E-MD0009",
       false,
       K::ValueError},
      {{ME::TooManyDimensions{Symbol::intern("a"), 65, 64}}, "E-MD0010", false, K::ValueError},
      {{ME::EgglogError{EgglogConversionError{EgglogConversionError::TypeMismatch{"a", "b"}}}},
       "E-IE0004",
       true,
       K::CompileError},
      {{ME::Namespace{NamespaceErrorMessage{
           NamespaceErrorMessage::UndefinedCategoryLabel{Symbol::intern("L"), {}}}}},
       "E-MD0102",
       false,
       K::ModelingError},
      {{ME::TypeError{typing({TypeMessage::DanglingBoundVar{}})}},
       "E-TE0000",
       true,
       K::ModuleTypeError},
      {{ME::TypeError{typing({TypeMessage::ConversionError{divide_by_zero()}})}},
       "E-TE0508",
       false,
       K::ModuleTypeError},
      {{ME::ConversionError{divide_by_zero()}}, "E-TE0508", false, K::ValueError},
      {{ME::ConversionError{could_not_convert()}}, "E-TE0500", false, K::ModuleTypeError},
      {{ME::ConversionError{ast::ConversionError{
           ast::ConversionError::InvalidConstraintSense{ast::ComparisonOp::Neq}}}},
       "E-TE0504",
       false,
       K::ModelingError},
  };
  for (const Case& c : cases) {
    DiagnosticCode code = model_error_code(c.error);
    EXPECT_EQ(code_text(code), c.code);
    // The flag is asked of the code and not of the error, so a wrapped error is as internal as its
    // innermost code says: the dangling bound variable stays internal inside a model error.
    EXPECT_EQ(is_internal(code), c.internal) << c.code;
    EXPECT_EQ(model_error_kind(c.error), c.kind) << c.code;
  }
}

// The class and internal flag of every own variant, by name; a variant missing from the table
// fails.
TEST(CompilerErrors, OwnVariantsByName) {
  // Holds the variants that belong to the compiler category itself. Those that wrap another
  // layer's error are left out, because their class depends on the content, and they have their
  // own test below.
  const std::map<std::string, K> kinds = {
      {"DanglingBoundVariable", K::RuntimeError},
      {"MissingPlaceholderValue", K::CompileError},
      {"UndefinedInstanceValue", K::ModelingError},
      {"MissingCategoryLabel", K::CompileError},
      {"ConflictingNameWithNonPlaceholder", K::ModelingError},
      {"CyclicParameterDependency", K::ModelingError},
      {"InvalidApplication", K::CompileError},
      {"Impossible", K::RuntimeError},
      {"IndexOutOfBound", K::ModelingError},
      {"JaggedSubscriptOutOfBound", K::ModelingError},
      {"StepCannotBeZero", K::ValueError},
      {"EmptyFold", K::ValueError},
      {"JsonSerializeError", K::RuntimeError},
      {"OmmxError", K::CompileError},
      {"LenAtExceedsDimension", K::ValueError},
      {"PositiveLenAtOnJaggedArray", K::ValueError},
      {"InvalidDictKey", K::ValueError},
      {"UndefinedFixedVariable", K::ModelingError},
      {"FixedValueOutOfDomain", K::ValueError},
      {"OmmxConstraintHintError", K::CompileError},
      {"ScalarFixedValueForIndexedVariable", K::ValueError},
      {"SubscriptedFixedValueForScalarVariable", K::ValueError},
  };
  // Counts the visited variants so that the table can be checked for leftover names at the end.
  std::size_t own = 0;
  testing::for_each_variant<CompilerErrorMessage>([&](const CompilerErrorMessage& e) {
    if (!testing::holds_own_alternative(e)) return;
    // Counted before the look-up, so a variant missing from the table also upsets the total.
    ++own;
    const std::string name = testing::variant_name(e);
    const auto it = kinds.find(name);
    // Leaves the visitor for this variant, so the end iterator is not dereferenced below, and the
    // visit continues with the next one.
    ASSERT_NE(it, kinds.end()) << name;
    EXPECT_EQ(compiler_error_category(e), it->second) << name;
    const ErrorCatalogueEntry& entry = entry_for(compiler_error_code(e));
    EXPECT_STREQ(entry.category, "CompilerErrorMessage");
    // The catalogue stores the flag as a number, and the comparison with 1 turns it into the bool
    // the function returns. The expected value comes from the row, so changing the flag there
    // needs no edit here.
    EXPECT_EQ(compiler_error_is_internal(e), entry.internal == 1) << name;
  });
  // The look-ups show that each variant has an entry. Equal counts then show the reverse, that no
  // entry is left over after a variant is removed or renamed.
  EXPECT_EQ(own, kinds.size());
}

// Follows errors through one or more wrappers. A detection error that holds a model error gives
// E-MD0008 and BuiltinTypeError, just as the model error does by itself, so the functions must
// descend through all layers and not stop at the first wrapped one.
TEST(CompilerErrors, WrappedErrorsKeepTheirCodes) {
  using IG = InstanceGenerationErrorMessage;
  using CD = ConstraintDetectionErrorMessage;
  struct Case {
    CompilerErrorMessage error;
    const char* code;
    bool internal;
    K kind;
  };
  // Pairs from the same layer show that the flag belongs to the variant and not to the layer: an
  // unknown constraint id is internal, an unknown constraint name is not. The class can differ
  // within a layer too: an invalid decision variable gives ValueError, an unknown id
  // ModelingError. A generated invalid value takes its class from the conversion error inside,
  // ModuleTypeError for a failed conversion and ValueError for a value out of range.
  const Case cases[] = {
      {{CE::TensorError{DelayedArrayError{DelayedArrayError::ShapeMismatch{}}}},
       "E-CE0100",
       false,
       K::ValueError},
      {{CE::TensorError{DelayedArrayError{DelayedArrayError::ShapeError{"r"}}}},
       "E-CE0101",
       true,
       K::ValueError},
      {{CE::DVarNamespaceError{DVarNamespaceError{
           DVarNamespaceError::InvalidDecisionVar{Symbol::intern("x"), {}, "e"}}}},
       "E-CE0205",
       false,
       K::ValueError},
      {{CE::DVarNamespaceError{DVarNamespaceError{DVarNamespaceError::UnknownId{3}}}},
       "E-CE0200",
       true,
       K::ModelingError},
      {{CE::DVarNamespaceError{
           DVarNamespaceError{DVarNamespaceError::ConversionError{divide_by_zero()}}}},
       "E-TE0508",
       false,
       K::ModelingError},
      {{CE::ConstraintNamespaceError{
           ConstraintNamespaceErrorMessage{ConstraintNamespaceErrorMessage::UnknownId{1}}}},
       "E-CE0300",
       true,
       K::ModelingError},
      {{CE::ConstraintNamespaceError{
           ConstraintNamespaceErrorMessage{ConstraintNamespaceErrorMessage::UnknownName{"c"}}}},
       "E-CE0301",
       false,
       K::ModelingError},
      {{CE::ConstraintDetectionError{CD{CD::ConstraintOutOfDomain{"c", "(1)"}}}},
       "E-CE0400",
       true,
       K::ModelingError},
      {{CE::ConstraintDetectionError{
           CD{CD::EgglogError{EgglogConversionError{EgglogConversionError::EgglogError{"boom"}}}}}},
       "E-IE0005",
       true,
       K::CompileError},
      {{CE::ConstraintDetectionError{
           CD{CD::ModelError{ME{ME::NamedExprNotOmmxStorable{"n", "t"}}}}}},
       "E-MD0008",
       false,
       K::BuiltinTypeError},
      {{CE::JaggedArrayError{JaggedArrayError{{1, 2}}}}, "E-CE0500", true, K::ValueError},
      {{CE::InstanceGenerationError{
           IG{IG::EmptySizeRangeInRandomGeneration{testing::text_record("[3, 1)")}}}},
       "E-IG0003",
       false,
       K::ModelingError},
      {{CE::InstanceGenerationError{
           IG{IG::MissingPlaceholderSchema{Symbol::intern("p"), testing::text_record("s")}}}},
       "E-IG0004",
       true,
       K::CompileError},
      {{CE::InstanceGenerationError{IG{IG::GeneratedInvalidValue{could_not_convert()}}}},
       "E-TE0500",
       false,
       K::ModuleTypeError},
      {{CE::InstanceGenerationError{IG{IG::GeneratedInvalidValue{
           ast::ConversionError{ast::ConversionError::ValueOutOfRange{"1", "r"}}}}}},
       "E-TE0501",
       false,
       K::ValueError},
      {{CE::NamespaceError{NamespaceErrorMessage{
           NamespaceErrorMessage::UndefinedCategoryLabel{Symbol::intern("L"), {}}}}},
       "E-MD0102",
       false,
       K::ModelingError},
      {{CE::TypeError{typing({TypeMessage::Impossible{"x"}})}},
       "E-TE0022",
       true,
       K::ModuleTypeError},
      {{CE::ConversionError{divide_by_zero()}}, "E-TE0508", false, K::ValueError},
  };
  // The comparisons do not stop at a failure, so one run shows all rows that differ. The code,
  // which is compared first, labels the other two.
  for (const Case& c : cases) {
    EXPECT_EQ(code_text(compiler_error_code(c.error)), c.code);
    EXPECT_EQ(compiler_error_is_internal(c.error), c.internal) << c.code;
    EXPECT_EQ(compiler_error_category(c.error), c.kind) << c.code;
  }
}

// Compares whole texts, so a change to a template or to the printing of a value must be repeated
// here. A wrapped error shows the text of its content without a prefix: the undefined category
// label reads the same through a model error as it does by itself.
TEST(LayerErrors, Messages) {
  using NE = NamespaceErrorMessage;
  using DV = DVarNamespaceError;
  using CN = ConstraintNamespaceErrorMessage;
  using IG = InstanceGenerationErrorMessage;
  Symbol x = Symbol::intern("x");
  // Both texts are computed while the array is built, so a message function that throws ends the
  // test before the first comparison.
  struct Case {
    std::string actual;
    std::string expected;
  };
  // Lists of names are sorted whatever order they come in, capitals first: b, a, C are shown as C,
  // a, b. In the fixed variables message a_ comes before a. That is the order of names with their
  // backticks, because an underscore sorts before a backtick; sorting the bare names would put a
  // first. The cycle of parameters is a path and keeps its order.
  const Case cases[] = {
      {namespace_error_message({NE::UndefinedParameter{
           x, {}, {Symbol::intern("b"), Symbol::intern("a"), Symbol::intern("C")}, {}, {}}}),
       "No placeholder, named expression, decision variable, or category label named `x` is "
       "defined.\n\nCurrently defined names:\n  - decision variables: []\n  - placeholders: [`C`, "
       "`a`, `b`]\n"
       "  - named expressions: []\n  - category labels: []"},
      {namespace_error_message(
           {NE::ConflictingName{x, NamespaceItemKind::NamedExpr, std::nullopt}}),
       "The name `x` is already used by a named expression.\n\nPossible fix: choose a different "
       "name."},
      {namespace_error_message({NE::UndefinedCategoryLabel{
           Symbol::intern("L"), {Symbol::intern("b"), Symbol::intern("A")}}}),
       "Undefined category label `L`; available category labels: [`A`, `b`]"},
      {model_error_message({ME::TooManyDimensions{x, 18446744073709551615u, 64}}),
       "Placeholder `x` is declared with 18446744073709551615 dimensions, but at most 64 are "
       "supported.\n\nPossible fix: declare fewer dimensions, or use a dictionary placeholder "
       "keyed by tuples."},
      {model_error_message({ME::InvalidNonFiniteBound{x, "lower", "inf"}}),
       "The lower bound of decision variable `x` is `inf`, which is not a valid lower bound.\n\n"
       "`NaN` is never a valid bound. `+inf` is only valid as an upper bound and `-inf` is only "
       "valid as a lower bound.\n\nPossible fix: use a finite lower bound."},
      {model_error_message({ME::ConflictingPlaceholderParameters{
           Symbol::intern("p"), {"dict_keys"}, {"shape", "ndim"}}}),
       "Conflicting placeholder parameters for `p`.\n\nCannot specify both dict-related parameters "
       "(dict_keys) and array-related parameters (shape, ndim)."},
      {model_error_message({ME::ConflictingConstraintDefinition{
           "c", testing::text_record("A"), ast::SrcSpan::real("m.py", {2, 0}, {2, 5}),
           testing::text_record("B"), ast::SrcSpan::none()}}),
       "Constraint `c` has a conflicting definition.\n\n  existing: A\n      defined at: File "
       "\"m.py\", line 2, col 1-6\n  new: B\n      defined at: <location unavailable>\n\nPossible "
       "fix: use a unique name or make the definitions identical."},
      {model_error_message(
           {ME::Namespace{NE{NE::UndefinedCategoryLabel{Symbol::intern("L"), {}}}}}),
       "Undefined category label `L`; available category labels: []"},
      {compiler_error_message({CE::UndefinedInstanceValue{x, {}}}),
       "Unknown instance data entry `x`; the model declares no placeholders or category labels, "
       "so it accepts no instance data"},
      {compiler_error_message({CE::UndefinedFixedVariable{{"y", "x", "a", "a_"}}}),
       "Unknown decision variable(s) in `fixed_variables`: `a_`, `a`, `x`, `y`.\n\nOnly variables "
       "defined in the problem can be fixed."},
      {compiler_error_message(
           {CE::CyclicParameterDependency{{{ItemRef::Kind::Placeholder, Symbol::intern("b")},
                                           {ItemRef::Kind::NamedExpr, Symbol::intern("a")},
                                           {ItemRef::Kind::Placeholder, Symbol::intern("b")}}}}),
       "Cyclic dependency between model parameters: `b` -> `a` -> `b`.\n\nPossible fix: break the "
       "cycle by removing one of the references forming the cycle."},
      {compiler_error_message({CE::FixedValueOutOfDomain{
           "x", 1.5, {{support::SubscriptItem::integer(5)}}, {"shape `(3)`", {}}}}),
       "The fixed value `1.5` is assigned to `x[5]`, which is outside the shape `(3)` of decision "
       "variable `x`.\n\nPossible fix: use a subscript within the variable's shape or declared "
       "keys."},
      {compiler_error_message({CE::DanglingBoundVariable{ast::BoundVar{3, 1}, {}}}),
       "Internal error: dangling bound variable `bvar(3)` found while evaluating an expression."},
      {compiler_error_message({CE::IndexOutOfBound{-1, 0, 3}}),
       "Index -1 is out of bounds for axis 0, which has size 3"},
      {compiler_error_message({CE::EmptyFold{ast::OverloadedFoldOp::Max}}),
       "`max` requires a non-empty collection.\n\nPossible fix: ensure the iterated range, set, or "
       "array is non-empty."},
      {instance_generation_error_message({IG::EmptyRangeNatTypeInRandomGeneration{}}),
       "Cannot generate a random value of type `RangeNat<0>`: this type contains no values.\n\n"
       "Possible fix: make sure that the expression specifying the upper bound is a nonzero "
       "natural number."},
      {instance_generation_error_message({IG::EmptyRangeNatTypeInRandomGeneration{"N"}}),
       "Cannot generate a random value of type `RangeNat<0>`: this type contains no values.\n\n"
       "Possible fix: make sure that the expression `N` specifying the upper bound is a nonzero "
       "natural number."},
      {dvar_namespace_error_message({DV::InvalidDecisionVar{
           x,
           {{support::SubscriptItem::integer(0), support::SubscriptItem::string("a")}},
           "bad bound"}}),
       "Invalid decision variable `x[0, \"a\"]`: bad bound.\n\nPossible fix: check the declared "
       "bounds and any value given in `fixed_variables`."},
      {dvar_namespace_error_message({DV::InvalidDecisionVar{x, {}, "e"}}).substr(0, 29),
       "Invalid decision variable `x`"},
      {dvar_namespace_error_message({DV::SubscriptOutOfRange{
           "x", {{support::SubscriptItem::integer(5)}}, "variable's domain", {"(3)", {}}}}),
       "Subscript `(5)` for decision variable `x` is not covered by the variable's domain (`(3)`)"},
      {dvar_namespace_error_message({DV::SubscriptOutOfRange{
           "x",
           {{support::SubscriptItem::integer(1), support::SubscriptItem::string("a")}},
           "bound given for the variable",
           {"(2, {a})", {}}}}),
       "Subscript `(1,\"a\")` for decision variable `x` is not covered by the bound given for "
       "the variable (`(2, {a})`)"},
      {dvar_namespace_error_message({DV::ConversionError{divide_by_zero()}}),
       "Division by zero: `x / 0`"},
      {constraint_namespace_error_message(
           {CN::SubscriptSizeError{"c", testing::text_record("1, 2, 3"), 2, 3}}),
       "Constraint `c` received an inconsistent number of subscripts: expected 2, got 3 (1, 2, 3)"},
      {delayed_array_error_message({DelayedArrayError::ShapeMismatch{{}, {4}}}),
       "Array shape mismatch between `[]` and `[4]`.\n\nBoth operands of an elementwise operation "
       "or comparison must have the same shape."},
      {jagged_array_error_message({{1, 2}}),
       "Internal error: sub-arrays of a jagged array must all have the same number of dimensions, "
       "but got: `[1, 2]`"},
      {egglog_conversion_error_message({EgglogConversionError::EgglogError{"boom"}}),
       "Internal error: the e-graph engine failed during constraint detection.\n\nboom"},
      {type_error_message(typing({TypeMessage::TypeMismatch{"float", "int", std::nullopt, {}}})),
       "Could not match actual type `int` with expected `float`"},
      {type_error_message(
           typing({TypeMessage::TypeMismatch{"float", "int", MismatchedTerm{"x + 1", {}}, {}}})),
       "Could not match actual type `int` with expected `float` on an expression `x + 1`"},
      {type_error_message(typing({TypeMessage::ExpectedFunction{"a number", {}, {}}})),
       "Expected a function, but got a number.\n\nPossible fix: pass a function (e.g. a lambda), "
       "or remove the extra argument(s)."},
      {type_error_message(typing({TypeMessage::DanglingBoundVar{ast::BoundVar{2, 5}, {}}})),
       "Internal error: dangling bound variable `bvar(2)` remains in the expression during type "
       "checking."},
  };
  // The expected texts also fix how values are printed. Source columns count from 0 in a span and
  // from 1 in the text, so columns 0 to 5 appear as 1-6, and a span without a location gets a
  // replacement phrase. A decision variable with no subscripts prints as the bare name, without
  // brackets. The dimension count 18446744073709551615 is the largest unsigned 64-bit value, and
  // passing it through a signed type would print -1.
  for (const Case& c : cases) EXPECT_EQ(c.actual, c.expected);
}

// Here the error holds types and not ready text, so the message depends on the type printer as
// well as on the template.
TEST(LayerErrors, TypeTextsComeFromTheTypePrinter) {
  using Ty = ast::Type<ast::TypedPhase>;
  // The types are built by hand as shared constant nodes, so no type checking has to run first.
  const TypeRef flag(std::make_shared<const Ty>(Ty::Bool{}));
  const TypeRef amount(
      std::make_shared<const Ty>(Ty::Scalar{ast::Stage::Dynamic, ast::ScalarKind::Integer}));
  // The two types stand in the text in the order of the fields. An integer scalar of the dynamic
  // stage prints with an exclamation mark.
  EXPECT_EQ(type_error_message(TypeMessage{TypeMessage::IncompatibleTypes{flag, amount, {}}}),
            "Incompatible types: `bool` and `int!`");
  // An error value without its type is a broken invariant, never answered with a made-up text.
  TypeMessage error{TypeMessage::IncompatibleTypes{nullptr, nullptr, {}}};
  // Both type references are null here. The failure has to be the internal error exception and not
  // a dereferenced null pointer or a text with a gap.
  EXPECT_THROW(type_error_message(error), support::InternalError);
}

// Builds a typing error with two frames, lifts it to a model error and adds one model step. Items
// are pushed from the inside out, so index 0 is the innermost step before and after lifting.
TEST(CallStacks, LiftingKeepsFramesInOrderAndAppendsTheOuterStep) {
  TypingError typing_error =
      TypingError::wrap(TypeMessage{TypeMessage::UnboundVariable{Symbol::intern("y"), {}}});
  // The one frame with a real location. The outer frame and the model step have empty spans, which
  // matters for the list of locations below.
  typing_error.push_item(TypingFrame{
      TypingFrame::CheckTerm{"inner", "float", ast::SrcSpan::real("m.py", {3, 4}, {3, 9})}});
  typing_error.push_item(TypingFrame{TypingFrame::CheckTerm{"outer", "float", {}}});
  // Lifting consumes the typing error, which must not be used after the move. The model step is
  // pushed onto the lifted error, so it lands behind the frames already there.
  ModelError model = lift_typing_error(std::move(typing_error))
                         .push(ModelCallStackItem{ModelCallStackItem::AddConstraint{"c1", {}}});
  // Stops the test if the count is wrong, since the indexing below would otherwise read past the
  // end.
  ASSERT_EQ(model.call_stack.items.size(), 3u);
  EXPECT_EQ(model_item_text(model.call_stack.items[0]),
            "checking if expression `inner` has type `float`");
  EXPECT_EQ(model_item_text(model.call_stack.items[1]),
            "checking if expression `outer` has type `float`");
  EXPECT_EQ(model_item_text(model.call_stack.items[2]), "adding constraint `c1`");
  // Lifting wraps the error but does not recode it: the unbound variable keeps its typing code.
  EXPECT_EQ(code_text(model_error_code(*model.error)), "E-TE0005");
  auto spans = model_call_stack_locations(model);
  ASSERT_EQ(spans.size(), 1u);
  EXPECT_EQ(spans[0].start.line, 3u);

  // An item that wraps a namespace step but has no content. Asking for its text or its location
  // must throw, so that a half-built item is noticed and not printed as an empty step.
  ModelCallStackItem impossible{ModelCallStackItem::NamespaceCallStackItem{}};
  EXPECT_THROW(model_item_text(impossible), support::InternalError);
  EXPECT_THROW(model_item_location(impossible), support::InternalError);
}

// Generation steps carry no source location, so the traceback shows their phrase alone, without a
// file and line.
TEST(CallStacks, GenerationItemsHaveNoSpan) {
  CompilerError error = CompilerError::wrap(CE{CE::StepCannotBeZero{"range"}});
  // Pushed first because it is the inner step. The report turns the order round and prints it
  // last, just above the error, as its heading says.
  error.push_item({CompilerCallStackItem::InstanceGenerationCallstack{
      GenerationCallStackItem{GenerationCallStackItem::GenerateArray{}}}});
  error.push_item({CompilerCallStackItem::InstanceGenerationCallstack{
      GenerationCallStackItem{GenerationCallStackItem::GeneratePlaceholderValue{}}}});
  ReportEnvironment env;
  ErrorReport report = compiler_error_report(error, env);
  EXPECT_EQ(report.kind, K::ValueError);
  // Cuts the report just before the error part, leaving the traceback. If that part were missing,
  // find would return npos and substr the whole text, so the comparison would fail and show it.
  // The last step keeps its trailing comma.
  EXPECT_EQ(report.text.substr(0, report.text.find("\n\nerror")),
            "Traceback (most recent last):\n    while generating placeholder value,\n"
            "    while generating array value,");
}

// The record keeps the order of pushing, opposite to the traceback: the constraint hints step,
// pushed first, comes first.
TEST(CallStacks, OneLineRecordListsItemsInnermostFirst) {
  CompilerError error = CompilerError::wrap(CE{CE::EmptyFold{ast::OverloadedFoldOp::Min}});
  const std::string message =
      "`min` requires a non-empty collection.\n\nPossible fix: ensure the iterated range, set, or "
      "array is non-empty.";
  // With no items the list is still written, as empty brackets. The message goes in unchanged,
  // including its blank line before the possible fix.
  EXPECT_EQ(compiler_error_record_text(error), "Error {message: " + message + ", call_stack: []}");
  error.push_item({CompilerCallStackItem::EvalConstraintHints{1, {}}});
  error.push_item({CompilerCallStackItem::CreateCompiler{}});
  EXPECT_EQ(compiler_error_record_text(error),
            "Error {message: " + message +
                ", call_stack: [evaluating 1 constraint hint(s), creating compiler]}");
}

// Runs an error through the report function of each family, with no call stack items, and checks
// the code, the class and whether the internal error footer is added.
TEST(Reports, FamiliesChooseCodeClassAndFooter) {
  ReportEnvironment env;
  // Built by the same function and not spelled out, so rewording the footer needs no edit here.
  // Its argument is left at the default, as is the environment given to the reports.
  const std::string footer = internal_error_footer({});
  struct Case {
    ErrorReport report;
    const char* code;
    K kind;
    bool footer;
  };
  // The footer goes with internal errors, wrapped or not: a dangling bound variable inside a model
  // error gets one, and a division by zero inside a compiler error does not. The two look-up
  // families behave alike, with a footer for an unknown constraint id and none for an unknown
  // variable name.
  const Case cases[] = {
      {typing_error_report(TypingError::wrap(TypeMessage{TypeMessage::Impossible{"x"}}), env),
       "E-TE0022", K::ModuleTypeError, true},
      {typing_error_report(
           TypingError::wrap(TypeMessage{TypeMessage::FirstDimensionMismatch{2, 3, {}}}), env),
       "E-TE0019", K::ModuleTypeError, false},
      {model_error_report(
           ModelError::wrap(ME{ME::TypeError{typing({TypeMessage::DanglingBoundVar{}})}}), env),
       "E-TE0000", K::ModuleTypeError, true},
      {model_error_report(ModelError::wrap(ME{ME::NamedExprNotOmmxStorable{"n", "str"}}), env),
       "E-MD0008", K::BuiltinTypeError, false},
      {compiler_error_report(CompilerError::wrap(CE{CE::ConversionError{divide_by_zero()}}), env),
       "E-TE0508", K::ValueError, false},
      {compiler_error_report(CompilerError::wrap(CE{CE::JsonSerializeError{"bad"}}), env),
       "E-CE0012", K::RuntimeError, true},
      {namespace_error_report(
           NamespaceError::wrap(NamespaceErrorMessage{
               NamespaceErrorMessage::UndefinedCategoryLabel{Symbol::intern("L"), {}}}),
           env),
       "E-MD0102", K::ModelingError, false},
      {constraint_lookup_error_report(ConstraintLookupError::wrap(ConstraintNamespaceErrorMessage{
                                          ConstraintNamespaceErrorMessage::UnknownId{4}}),
                                      env),
       "E-CE0300", K::ModelingError, true},
      {dvar_lookup_error_report(
           DVarLookupError::wrap(DVarNamespaceError{
               DVarNamespaceError::InvalidDecisionVar{Symbol::intern("x"), {}, "e"}}),
           env),
       "E-CE0205", K::ValueError, false},
      {dvar_lookup_error_report(
           DVarLookupError::wrap(DVarNamespaceError{DVarNamespaceError::UnknownName{"x"}}), env),
       "E-CE0201", K::ModelingError, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(code_text(c.report.code), c.code);
    EXPECT_EQ(c.report.kind, c.kind) << c.code;
    // With an empty call stack the heading is still printed, and three line breaks separate it
    // from the error part.
    EXPECT_TRUE(c.report.text.starts_with("Traceback (most recent last):\n\n\nerror["))
        << c.report.text;
    // Compares two bools, so a footer that appears where none is expected fails just as a missing
    // one does. The search covers the whole report and does not depend on where the footer stands.
    EXPECT_EQ(c.report.text.find(footer) != std::string::npos, c.footer) << c.code;
  }
}

}  // namespace
}  // namespace bq::diagnostics
