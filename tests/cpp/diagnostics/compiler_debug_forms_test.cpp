/*
 * Pins the debug text of compiler errors, of the errors they wrap and of call-stack items, both on
 * one line and in the indented layout. The first test walks the variants that can be built empty
 * and compares just the leading name. The table tests then build values by hand and compare the
 * full text, and the last two print errors together with the items pushed onto them. The
 * comparisons are exact, so field names, their order, spacing and quoting all count.
 */
#include "diagnostics/debug/compiler_debug_forms.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ast/conversion_error.h"
#include "diagnostics/debug_text.h"
#include "diagnostics/each_variant.h"
#include "diagnostics/records/compiler_call_stack.h"
#include "diagnostics/records/compiler_error.h"
#include "diagnostics/records/constraint_detection_error.h"
#include "diagnostics/records/constraint_namespace_error.h"
#include "diagnostics/records/delayed_array_error.h"
#include "diagnostics/records/dvar_namespace_error.h"
#include "diagnostics/records/egglog_conversion_error.h"
#include "diagnostics/records/instance_generation_error.h"
#include "diagnostics/records/model_error.h"
#include "diagnostics/records/type_error.h"
#include "diagnostics/records/typing_frame.h"
#include "diagnostics/text_record.h"
#include "support/subscript_key.h"

namespace bq::diagnostics {
namespace {

using CE = CompilerErrorMessage;
using CI = CompilerCallStackItem;
using GI = GenerationCallStackItem;
using support::SubscriptItem;
using support::Symbol;
using testing::text_record;

using testing::debug_text;

// Stops at a space or an opening parenthesis, so `EmptyFold { operator: Min }` and
// `OmmxError("refused")` both give the bare name. A variant without fields prints neither
// character; find_first_of then returns npos and substr keeps the whole text.
std::string first_word(const std::string& text) { return text.substr(0, text.find_first_of(" (")); }

const ast::SrcSpan kNone = ast::SrcSpan::none();
const std::string kSpan =
    R"x(Real(RealSrcSpan { filename: "m.py", start: SrcLoc { line: 2, column: 0 }, end: SrcLoc { line: 2, column: 4 } }))x";
ast::SrcSpan call_span() { return ast::SrcSpan::real("m.py", {2, 0}, {2, 4}); }

// Holds the domain as three ready-made texts. The debug forms below use the inner pair,
// `Tensor((3))` on one line and the broken version in the indented layout, while the first text
// does not appear in them. The broken version is indented as if it stood at the left margin; the
// depth of its parent is added when it is printed.
DomainText shape_domain() { return {"shape `(3)`", {"Tensor((3))", "Tensor(\n    (3),\n)"}}; }

// Each debug form starts with the name its variant is declared with, whatever the fields hold.
TEST(CompilerDebugForms, VariantNames) {
  // The lambda runs once for each variant that can be built empty, so a new one of that kind is
  // covered without a change here. The expected name comes from the variant's C++ type, so
  // renaming the type but not its debug form fails. Variants around a conversion error have no
  // empty value and are skipped, which is why ErrorVariants builds them by hand.
  testing::for_each_variant<CompilerErrorMessage>([](const CompilerErrorMessage& e) {
    EXPECT_EQ(first_word(debug_text(e)), testing::variant_name(e));
  });
  testing::for_each_variant<CompilerCallStackItem>([](const CompilerCallStackItem& i) {
    // No namespace item exists, so that variant is never built.
    if (std::holds_alternative<CI::NamespaceCallstack>(i.value)) return;
    EXPECT_EQ(first_word(debug_text(i)), testing::variant_name(i));
  });
  testing::for_each_variant<GenerationCallStackItem>([](const GenerationCallStackItem& i) {
    EXPECT_EQ(first_word(debug_text(i)), testing::variant_name(i));
  });
  testing::for_each_variant<InstanceGenerationErrorMessage>(
      [](const InstanceGenerationErrorMessage& e) {
        EXPECT_EQ(first_word(debug_text(e)), testing::variant_name(e));
      });
  testing::for_each_variant<DVarNamespaceError>([](const DVarNamespaceError& e) {
    EXPECT_EQ(first_word(debug_text(e)), testing::variant_name(e));
  });
  testing::for_each_variant<ConstraintDetectionErrorMessage>(
      [](const ConstraintDetectionErrorMessage& e) {
        EXPECT_EQ(first_word(debug_text(e)), testing::variant_name(e));
      });
}

TEST(CompilerDebugForms, ErrorVariants) {
  // Pairs a value with its full one-line text. Named fields print in braces and a single unnamed
  // value in parentheses, so a wrapped error adds one pair per level, as in
  // `DVarNamespaceError(UnknownId(DecisionVarId(4)))`. A null record prints as null and an empty
  // list as []. Quotes and line breaks inside strings come out as backslash sequences. The raw
  // strings need the delimiter x because texts such as `TextRecord("Placeholder(N)")` contain a
  // parenthesis followed by a quote, which would end an undelimited one early.
  const struct {
    CompilerErrorMessage error;
    std::string text;
  } cases[] = {
      {{CE::DanglingBoundVariable{ast::BoundVar{1, 0}, kNone}},
       "DanglingBoundVariable { index: BoundVar { binder_index: 1, var_offset: 0 }, loc: "
       "NoSrcSpan }"},
      // Held records print their own forms, never quoted.
      {{CE::MissingPlaceholderValue{Symbol::intern("N"), text_record("Placeholder(N)")}},
       R"x(MissingPlaceholderValue { name: "N", spec: TextRecord("Placeholder(N)") })x"},
      {{CE::MissingPlaceholderValue{Symbol::intern("N"), nullptr}},
       R"x(MissingPlaceholderValue { name: "N", spec: null })x"},
      {{CE::UndefinedInstanceValue{Symbol::intern("x"), {}}},
       R"x(UndefinedInstanceValue { name: "x", candidates: [] })x"},
      {{CE::ConflictingNameWithNonPlaceholder{Symbol::intern("x"),
                                              NamespaceItemKind::DecisionVariable}},
       R"x(ConflictingNameWithNonPlaceholder { name: "x", kind: DecisionVariable })x"},
      {{CE::CyclicParameterDependency{{{ItemRef::Kind::DecisionVar, Symbol::intern("a")},
                                       {ItemRef::Kind::Placeholder, Symbol::intern("b")},
                                       {ItemRef::Kind::NamedExpr, Symbol::intern("c")}}}},
       R"x(CyclicParameterDependency { cycle: [DecisionVar("a"), Placeholder("b"), NamedExpr("c")] })x"},
      {{CE::InvalidApplication{text_record("Constant(Integer(1))"), call_span()}},
       R"x(InvalidApplication { head: TextRecord("Constant(Integer(1))"), loc: )x" + kSpan + " }"},
      {{CE::Impossible{"say \"no\"\n"}}, R"x(Impossible { message: "say \"no\"\n" })x"},
      {{CE::IndexOutOfBound{-1, 0, 3}}, "IndexOutOfBound { index: -1, dim: 0, size: 3 }"},
      {{CE::JaggedSubscriptOutOfBound{{text_record("1"), text_record(":")}}},
       R"x(JaggedSubscriptOutOfBound { subscripts: [TextRecord("1"), TextRecord(":")] })x"},
      {{CE::StepCannotBeZero{"range"}}, R"x(StepCannotBeZero { construct: "range" })x"},
      {{CE::EmptyFold{ast::OverloadedFoldOp::Min}}, "EmptyFold { operator: Min }"},
      {{CE::JsonSerializeError{"bad"}}, R"x(JsonSerializeError("bad"))x"},
      {{CE::OmmxError{"refused"}}, R"x(OmmxError("refused"))x"},
      {{CE::LenAtExceedsDimension{2, 1}}, "LenAtExceedsDimension { index: 2, shape_len: 1 }"},
      {{CE::PositiveLenAtOnJaggedArray{1}}, "PositiveLenAtOnJaggedArray { index: 1 }"},
      {{CE::UndefinedFixedVariable{{"y", "x"}}},
       R"x(UndefinedFixedVariable { names: ["y", "x"] })x"},
      {{CE::FixedValueOutOfDomain{
           "x", 1.5, {{SubscriptItem::integer(5), SubscriptItem::string("a")}}, shape_domain()}},
       R"x(FixedValueOutOfDomain { name: "x", value: 1.5, subscript: Subscript([Integer(5), String("a")]), domain: Tensor((3)) })x"},
      // The value is a float even when it is integral.
      {{CE::ScalarFixedValueForIndexedVariable{"x", 2, shape_domain()}},
       R"x(ScalarFixedValueForIndexedVariable { name: "x", value: 2.0, domain: Tensor((3)) })x"},
      {{CE::SubscriptedFixedValueForScalarVariable{"x", -0.5, {{SubscriptItem::integer(0)}}}},
       R"x(SubscriptedFixedValueForScalarVariable { name: "x", value: -0.5, subscript: Subscript([Integer(0)]) })x"},
      {{CE::TensorError{DelayedArrayError{DelayedArrayError::ShapeError{"bad"}}}},
       R"x(TensorError(ShapeError("bad")))x"},
      {{CE::DVarNamespaceError{DVarNamespaceError{DVarNamespaceError::UnknownId{4}}}},
       "DVarNamespaceError(UnknownId(DecisionVarId(4)))"},
      {{CE::DVarNamespaceError{DVarNamespaceError{DVarNamespaceError::InvalidDecisionVar{
           Symbol::intern("x"), {{SubscriptItem::integer(1)}}, "bad bound"}}}},
       R"x(DVarNamespaceError(InvalidDecisionVar { name: "x", subscript: Subscript([Integer(1)]), error: "bad bound" }))x"},
      {{CE::DVarNamespaceError{DVarNamespaceError{DVarNamespaceError::SubscriptOutOfRange{
           "x", {{SubscriptItem::string("k")}}, "variable's domain", shape_domain()}}}},
       R"x(DVarNamespaceError(SubscriptOutOfRange { name: "x", subscript: Subscript([String("k")]), what: "variable's domain", shape: Tensor((3)) }))x"},
      {{CE::ConstraintNamespaceError{
           ConstraintNamespaceErrorMessage{ConstraintNamespaceErrorMessage::UnknownId{1}}}},
       "ConstraintNamespaceError(UnknownId(ConstraintId(1)))"},
      {{CE::ConstraintDetectionError{ConstraintDetectionErrorMessage{
           ConstraintDetectionErrorMessage::ConstraintOutOfDomain{"c", "[1]"}}}},
       R"x(ConstraintDetectionError(ConstraintOutOfDomain { name: "c", subs: "[1]" }))x"},
      {{CE::JaggedArrayError{JaggedArrayError{{1, 2}}}},
       "JaggedArrayError(NonUniformDimensions { dims: [1, 2] })"},
      {{CE::InstanceGenerationError{InstanceGenerationErrorMessage{
           InstanceGenerationErrorMessage::EmptyRangeNatTypeInRandomGeneration{}}}},
       "InstanceGenerationError(EmptyRangeNatTypeInRandomGeneration { expression: None })"},
      {{CE::InstanceGenerationError{
           InstanceGenerationErrorMessage{InstanceGenerationErrorMessage::GeneratedInvalidValue{
               ast::ConversionError{ast::ConversionError::JaggedArrayDepthUndetermined{}}}}}},
       "InstanceGenerationError(GeneratedInvalidValue(JaggedArrayDepthUndetermined))"},
      {{CE::NamespaceError{NamespaceErrorMessage{
           NamespaceErrorMessage::UndefinedCategoryLabel{Symbol::intern("L"), {}}}}},
       R"x(NamespaceError(UndefinedCategoryLabel { name: "L", labels: [] }))x"},
      {{CE::TypeError{TypeErrorMessage{TypeErrorMessage::Impossible{"m"}}}},
       R"x(TypeError(Impossible { message: "m" }))x"},
      {{CE::ConversionError{ast::ConversionError{ast::ConversionError::DivideByZero{"x"}}}},
       R"x(ConversionError(DivideByZero { lhs: "x" }))x"},
  };
  // EXPECT lets the loop go on after a mismatch, so one run shows all the cases that differ. The
  // texts begin with the variant's name, which tells which case failed.
  for (const auto& c : cases) EXPECT_EQ(debug_text(c.error), c.text);
}

TEST(CompilerDebugForms, CallStackItems) {
  using CD = ConstraintDetectionCallStackItem;
  // Some items print differently from the way they are built. EvalExprAs takes three null pointers
  // but shows two fields, with the expression as `Right(null)`. EvalConstraintHint is given a hint
  // name that its text leaves out. GenerateArray has no fields and prints as its bare name,
  // without braces or parentheses. Wrapped items nest one pair of parentheses per wrapper, down to
  // `ConstraintDetectionCallstack(ModelItem(AddConstraint { ... }))`.
  const struct {
    CompilerCallStackItem item;
    std::string text;
  } cases[] = {
      {{CI::EvalExpr{"x + 1", kNone}}, R"x(EvalExpr { repr: "x + 1", loc: NoSrcSpan })x"},
      {{CI::EvalExprAs{nullptr, nullptr, nullptr}},
       "EvalExprAs { expr: Right(null), type_: null }"},
      {{CI::EvalAsFunction{nullptr}}, "EvalAsFunction { expr: null }"},
      {{CI::EvalBool{nullptr}}, "EvalBool { expr: null }"},
      {{CI::CheckPlaceholderValue{Symbol::intern("N"), kNone}},
       R"x(CheckPlaceholderValue { name: "N", loc: NoSrcSpan })x"},
      {{CI::RegisterDVar{Symbol::intern("x"), text_record("DecisionVariable(x)"), kNone}},
       R"x(RegisterDVar { name: "x", dvar: TextRecord("DecisionVariable(x)"), loc: NoSrcSpan })x"},
      {{CI::EvalRangedConstraints{"c", ConstraintId{3}, nullptr, nullptr, kNone}},
       R"x(EvalRangedConstraints { name: "c", id_start: ConstraintId(3), range: null, body: null, loc: NoSrcSpan })x"},
      // The constraint and the problem are printed located, with their spans.
      {{CI::EvalConstraints{text_record("Constraint(c)"), call_span()}},
       R"x(EvalConstraints { constraint: Located { inner: TextRecord("Constraint(c)"), src_span: )x" +
           kSpan + " } }"},
      {{CI::EvalProblem{text_record("Problem(p)"), kNone}},
       R"x(EvalProblem { problem: Located { inner: TextRecord("Problem(p)"), src_span: NoSrcSpan } })x"},
      {{CI::EvalObjective{nullptr}}, "EvalObjective { objective: null }"},
      {{CI::EvalConstraintHints{0, kNone}}, "EvalConstraintHints { hints: 0, loc: NoSrcSpan }"},
      {{CI::EvalConstraintHint{ast::ConstraintHintName::OneHot, text_record("OneHot"), kNone}},
       R"x(EvalConstraintHint { hint: TextRecord("OneHot"), loc: NoSrcSpan })x"},
      {{CI::CreateCompiler{kNone}}, "CreateCompiler { loc: NoSrcSpan }"},
      {{CI::ConstraintDetectionCallstack{CD{CD::RegisterConstraint{"c", kNone}}}},
       R"x(ConstraintDetectionCallstack(RegisterConstraint { name: "c", loc: NoSrcSpan }))x"},
      {{CI::ConstraintDetectionCallstack{
           CD{CD::ModelItem{ModelCallStackItem{ModelCallStackItem::AddConstraint{"c", kNone}}}}}},
       R"x(ConstraintDetectionCallstack(ModelItem(AddConstraint { name: "c", loc: NoSrcSpan })))x"},
      {{CI::InstanceGenerationCallstack{GI{GI::GenerateArray{}}}},
       "InstanceGenerationCallstack(GenerateArray)"},
      {{CI::InstanceGenerationCallstack{GI{GI::GenerateCategoryLabel{"L"}}}},
       R"x(InstanceGenerationCallstack(GenerateCategoryLabel { name: "L" }))x"},
      {{CI::InstanceGenerationCallstack{GI{GI::GenerateElement{text_record("RangeNat<3>")}}}},
       R"x(InstanceGenerationCallstack(GenerateElement { type_: TextRecord("RangeNat<3>") }))x"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_text(c.item), c.text);
}

TEST(CompilerDebugForms, ErrorWithItsCallStack) {
  // A freshly wrapped error has an empty stack, and the text still shows it as `CallStack([])`
  // instead of leaving the field out.
  CompilerError error = CompilerError::wrap(CE{CE::EmptyFold{ast::OverloadedFoldOp::Sum}});
  EXPECT_EQ(debug_text(error),
            "WithCallStack { error: EmptyFold { operator: Sum }, call_stack: CallStack([]) }");
  // Extends the same error in place, so the next check sees both items. Swapping the two pushes
  // would swap them in the text.
  error.push_item(CI{CI::EvalExpr{"sum(xs)", kNone}});
  error.push_item(CI{CI::CreateCompiler{kNone}});
  // Innermost first, as pushed.
  EXPECT_EQ(debug_text(error),
            "WithCallStack { error: EmptyFold { operator: Sum }, call_stack: CallStack([EvalExpr "
            "{ repr: \"sum(xs)\", loc: NoSrcSpan }, CreateCompiler { loc: NoSrcSpan }]) }");
}

// Nested records indent one level per parent; a domain kept as text indents with them.
TEST(CompilerDebugForms, AlternateLayout) {
  // The domain is the interesting field here. Its second text has lines indented by 0, 4 and 0
  // spaces; as a field at depth 8 the later two must come out at 12 and 8. The comma after its
  // closing parenthesis belongs to the enclosing record, not to the stored text. The value is
  // given as the integer 1 and still prints as 1.0.
  CompilerError error =
      CompilerError::wrap(CE{CE::ScalarFixedValueForIndexedVariable{"x", 1, shape_domain()}});
  // With one item on it the stack shows its full nesting: the list stands at 8 spaces, the item at
  // 12 and the item's own field at 16.
  error.push_item(CI{CI::CreateCompiler{kNone}});
  // Fields and elements end with a comma, the last one included, but the outermost value does not.
  // The raw string keeps its spaces and line breaks as part of the expected text, so it must not
  // be re-indented along with the code around it.
  EXPECT_EQ(debug_text(error, true), R"x(WithCallStack {
    error: ScalarFixedValueForIndexedVariable {
        name: "x",
        value: 1.0,
        domain: Tensor(
            (3),
        ),
    },
    call_stack: CallStack(
        [
            CreateCompiler {
                loc: NoSrcSpan,
            },
        ],
    ),
})x");
  // The item is built from a record and a span side by side, yet prints them joined under Located.
  // Even a single unnamed value such as "p" goes on a line of its own, whereas NoSrcSpan, having
  // no fields, stays on the line of its field.
  EXPECT_EQ(debug_text(CI{CI::EvalProblem{text_record("p"), kNone}}, true), R"x(EvalProblem {
    problem: Located {
        inner: TextRecord(
            "p",
        ),
        src_span: NoSrcSpan,
    },
})x");
}

}  // namespace
}  // namespace bq::diagnostics
