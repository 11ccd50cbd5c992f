/*
 * Pins the debug text of typing frames, type errors, conversion errors and model errors, and of
 * the wrapper that joins an error to its call stack. Small builders make types and expressions,
 * and matching text helpers spell out how those print, so the tables can combine both instead of
 * repeating long strings. One test compares just the leading names over the variants that can be
 * built empty; the others compare whole texts. The last test also turns a typing error with its
 * stack into a model error and prints the result.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ast/debug/debug_forms.h"
#include "ast/expr.h"
#include "ast/type.h"
#include "diagnostics/record_debug_text.h"
#include "diagnostics/text_record.h"
#include "diagnostics/error_debug_forms.h"
#include "diagnostics/each_variant.h"
#include "diagnostics/egglog_conversion_error.h"
#include "diagnostics/model_error.h"
#include "diagnostics/type_error.h"
#include "diagnostics/typing_frame.h"

namespace bq::diagnostics {
namespace {

struct Failure {
  int code;
};
// Overloads for the local types stand in the same namespace as the types, so that
// argument-dependent lookup can find them from templates in headers.
void debug_fmt(support::DebugWriter& w, const Failure& f) {
  w.record("Failure").field("code", f.code);
}
struct Step {
  const char* what;
};
void debug_fmt(support::DebugWriter& w, const Step& s) { w.tuple("Step").field(s.what); }

using testing::debug_text;

TEST(DebugForms, CallStackWrapper) {
  // Wrapping starts with an empty stack, which has to be printed as `CallStack([])` and not left
  // out.
  auto error = WithCallStack<Failure, Step>::wrap(Failure{3});
  EXPECT_EQ(debug_text(error),
            "WithCallStack { error: Failure { code: 3 }, call_stack: CallStack([]) }");
  // The items must appear in the order they were pushed, with nothing reversed on printing.
  error.push_item(Step{"inner"});
  error.push_item(Step{"outer"});
  EXPECT_EQ(debug_text(error),
            "WithCallStack { error: Failure { code: 3 }, call_stack: CallStack([Step(\"inner\"), "
            "Step(\"outer\")]) }");
}

TEST(DebugForms, SmallEnumerations) {
  EXPECT_EQ(debug_text(NamespaceItemKind::NamedExpr), "NamedExpr");
  std::string out;
  support::StringSink sink(out);
  support::DebugWriter w(sink);
  // Both calls write to the same string through one writer, so the check covers the two words and
  // the space between them at once.
  debug_problem_sense(w, 0);
  w.write(" ");
  debug_problem_sense(w, 1);
  EXPECT_EQ(out, "Minimize Maximize");
  EXPECT_EQ(problem_sense_text(0), "MINIMIZE");
  // A value other than 0 and 1 reads as maximizing too.
  EXPECT_EQ(problem_sense_text(7), "MAXIMIZE");
}

// ---- typing frames and errors ----

using Ty = ast::Type<ast::TypedPhase>;
using TE = ast::TypedExpr;
using LE = ast::LatexExpr;

// The text of metadata built from empty braces. The expected text of each variable below contains
// it, so a change to the metadata's form needs one edit here.
const std::string kMeta =
    "LaTeXMetadata { custom_latex: None, set_style: None, subscript_styles: [] }";

TypeRef boolean() { return TypeRef(std::make_shared<const Ty>(Ty::Bool{})); }
// Prints as `Scalar { mode: Static, kind: Natural }`, which tells it apart from boolean() in cases
// that take two types.
TypeRef natural() {
  return TypeRef(
      std::make_shared<const Ty>(Ty::Scalar{ast::Stage::Static, ast::ScalarKind::Natural}));
}
// Unlike boolean(), this carries a source span, and the span shows in the text: `Located { inner:
// Bool, src_span: NoSrcSpan }`. Frames and errors differ in which of the two they hold, so the
// builders cannot be exchanged.
LocatedTypeRef located_bool() {
  return LocatedTypeRef(std::make_shared<const ast::Located<Ty>>(ast::Located<Ty>{Ty::Bool{}, {}}));
}
// Builds a variable with empty metadata and no source position. latex_var_text() gives its printed
// form for the same name.
LatexExprRef latex_var(const char* name) {
  return LatexExprRef(std::make_shared<const ast::Located<LE>>(
      ast::Located<LE>{LE::FVar{support::Symbol::intern(name), {}}, {}}));
}
// A typed expression carries its type next to the metadata, here Bool, so its `ext` prints as
// WithType around the text that a LatexExpr variable shows directly.
TypedExprRef typed_var(const char* name) {
  const ast::WithType ext{ast::Rc<Ty>(Ty(Ty::Bool{})), {}};
  return TypedExprRef(std::make_shared<const ast::Located<TE>>(
      ast::Located<TE>{TE::FVar{support::Symbol::intern(name), ext}, {}}));
}
// Mirrors latex_var(): whatever that builder sets, this text has to show. The name goes in
// unescaped, which suits plain names such as "x".
std::string latex_var_text(const char* name) {
  return std::string("Located { inner: FVar { name: \"") + name + "\", ext: " + kMeta +
         " }, src_span: NoSrcSpan }";
}
// The expression without its Located wrapper, because CouldNotInferType prints it that way inside
// `Right(...)`. The other places that show a typed variable use typed_var_text(), which adds the
// wrapper.
std::string typed_var_bare(const char* name) {
  return std::string("FVar { name: \"") + name +
         "\", ext: WithType { type_: Bool, inner: " + kMeta + " } }";
}
std::string typed_var_text(const char* name) {
  return "Located { inner: " + typed_var_bare(name) + ", src_span: NoSrcSpan }";
}

// Each debug form starts with the name its variant is declared with, whatever the fields hold.
TEST(DebugForms, TypingVariantNames) {
  // Cuts at a space and not at a parenthesis, so it suits forms with named fields.
  // `ConversionError(DivideByZero { lhs: "x" })` would give `ConversionError(DivideByZero`. A text
  // without a space is kept whole.
  auto first_word = [](const std::string& text) { return text.substr(0, text.find(' ')); };
  testing::for_each_variant<TypingFrame>([&](const TypingFrame& f) {
    EXPECT_EQ(first_word(debug_text(f)), testing::variant_name(f));
  });
  testing::for_each_variant<TypeErrorMessage>([&](const TypeErrorMessage& e) {
    // Leaves out the variants that carry another error, since their text opens a parenthesis right
    // after the name and first_word would not stop there.
    if (testing::holds_own_alternative(e)) {
      EXPECT_EQ(first_word(debug_text(e)), testing::variant_name(e));
    }
  });
}

TEST(DebugForms, TypingFrames) {
  using F = TypingFrame;
  // A default-constructed span means no position and prints as NoSrcSpan.
  const ast::SrcSpan none;
  const std::string b = "Located { inner: Bool, src_span: NoSrcSpan }";
  // Lists print in two ways, depending on the field: CheckTuple wraps its components in
  // `DisplayVec([...])`, while the arguments of Infer are a bare `[...]`. An absent axis prints as
  // None and a present one as `Some([...])`, with a span for each number. The logical operator
  // given as empty braces prints as Not. ShapeOp::len_at carries a located index and so prints as
  // `LenAt(Located { ... })`, where ShapeOp::shape() is the single word Shape.
  const struct {
    TypingFrame frame;
    std::string text;
  } cases[] = {
      {{F::Check{latex_var("x"), located_bool()}},
       "Check { expression: " + latex_var_text("x") + ", type_: " + b + " }"},
      {{F::CheckTerm{"x + 1", "float", none}},
       R"(CheckTerm { expression: "x + 1", type_: "float", loc: NoSrcSpan })"},
      {{F::CheckTuple{{typed_var("t")}, boolean(), none}},
       "CheckTuple { components: DisplayVec([" + typed_var_text("t") +
           "]), type_: Bool, loc: NoSrcSpan }"},
      {{F::CheckSubscript{boolean(), {}, none}},
       "CheckSubscript { body_type: Bool, index_types: DisplayVec([]), loc: NoSrcSpan }"},
      {{F::Infer{latex_var("x"), {boolean(), natural()}}},
       "Infer { expression: " + latex_var_text("x") +
           ", arguments: [Bool, Scalar { mode: Static, kind: Natural }] }"},
      {{F::CheckTensorFold{ast::OverloadedFoldOp::Sum, boolean(), std::nullopt, none}},
       "CheckTensorFold { operator: Sum, body: Bool, axis: None, loc: NoSrcSpan }"},
      {{F::CheckTensorFold{ast::OverloadedFoldOp::Max, boolean(),
                           std::vector<ast::Located<std::uint64_t>>{{0, {}}, {2, {}}}, none}},
       "CheckTensorFold { operator: Max, body: Bool, axis: Some([Located { inner: 0, src_span: "
       "NoSrcSpan }, "
       "Located { inner: 2, src_span: NoSrcSpan }]), loc: NoSrcSpan }"},
      {{F::CheckMonoid{boolean(), ast::OverloadedFoldOp::Prod, none}},
       "CheckMonoid { type_: Bool, operator: Prod, loc: NoSrcSpan }"},
      {{F::CheckComparison{boolean(), natural(), ast::ComparisonOp::Geq, none}},
       "CheckComparison { lhs_type: Bool, rhs_type: Scalar { mode: Static, kind: Natural }, "
       "operator: Geq, loc: "
       "NoSrcSpan }"},
      {{F::CheckUnaryLogicalOp{boolean(), {}, none}},
       "CheckUnaryLogicalOp { type_: Bool, operator: Not, loc: NoSrcSpan }"},
      {{F::CheckTensorLikeOp{boolean(), ast::ShapeOp::shape(), none}},
       "CheckTensorLikeOp { type_: Bool, operator: Shape, loc: NoSrcSpan }"},
      {{F::CheckTensorLikeOp{boolean(), ast::ShapeOp::len_at({1, {}}), none}},
       "CheckTensorLikeOp { type_: Bool, operator: LenAt(Located { inner: 1, src_span: NoSrcSpan "
       "}), loc: NoSrcSpan }"},
      {{F::CheckRows{boolean(), typed_var("a"), ast::SrcSpan::real("m.py", {2, 0}, {2, 4})}},
       "CheckRows { type_: Bool, array: " + typed_var_text("a") +
           R"(, loc: Real(RealSrcSpan { filename: "m.py", start: SrcLoc { line: 2, column: 0 }, end: SrcLoc { line: 2, column: 4 } }) })"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_text(c.frame), c.text);
}

TEST(DebugForms, TypingErrors) {
  using E = TypeErrorMessage;
  const ast::SrcSpan none;
  // Absent parts print according to their field. In a shape, an absent entry is InferredFromData
  // and a given one is `Specified(...)`; the term of a TypeMismatch is None or `Some(...)`.
  // CouldNotInferType takes two pointers of which one is set: the first prints as `Left(...)`, the
  // second as `Right(...)`, both without the Located wrapper. Dictionary entries print as
  // `Dict({key: value})`, and an empty one as `Dict({})`.
  const struct {
    TypeErrorMessage error;
    std::string text;
  } cases[] = {
      {{E::DanglingBoundVar{ast::BoundVar{1, 0}, none}},
       "DanglingBoundVar { bvar: BoundVar { binder_index: 1, var_offset: 0 }, loc: NoSrcSpan }"},
      {{E::LenAtExceedsDimension{3, {std::nullopt, located_bool()}, none}},
       "LenAtExceedsDimension { index: 3, shape: DisplayVec([InferredFromData, Specified(Located { "
       "inner: Bool, "
       "src_span: NoSrcSpan })]), loc: NoSrcSpan }"},
      {{E::ShapeNotSupportedForJagged{none}}, "ShapeNotSupportedForJagged { loc: NoSrcSpan }"},
      {{E::TypeMismatch{"int", "bool", std::nullopt, none}},
       R"(TypeMismatch { expected: "int", actual: "bool", term: None, loc: NoSrcSpan })"},
      {{E::TypeMismatch{"int", "bool", MismatchedTerm{"x", none}, none}},
       R"(TypeMismatch { expected: "int", actual: "bool", term: Some(MismatchedTerm { rendered: "x", loc: NoSrcSpan }), loc: NoSrcSpan })"},
      {{E::UnboundVariable{support::Symbol::intern("q"), none}},
       R"(UnboundVariable { name: "q", loc: NoSrcSpan })"},
      {{E::CouldNotInferType{latex_var("l"), nullptr, none}},
       R"(CouldNotInferType { expr: Left(FVar { name: "l", ext: )" + kMeta +
           " }), loc: NoSrcSpan }"},
      {{E::CouldNotInferType{nullptr, typed_var("r"), none}},
       "CouldNotInferType { expr: Right(" + typed_var_bare("r") + "), loc: NoSrcSpan }"},
      {{E::CouldNotInferEmptyListType{{}, none}},
       "CouldNotInferEmptyListType { expr: DisplayVec([]), loc: NoSrcSpan }"},
      {{E::CouldNotInferEmptyDictType{{{typed_var("k"), typed_var("v")}}, none}},
       "CouldNotInferEmptyDictType { expr: Dict({" + typed_var_text("k") + ": " +
           typed_var_text("v") + "}), loc: NoSrcSpan }"},
      {{E::IncompatibleTypesForDict{{}, {{boolean(), natural()}}, none}},
       "IncompatibleTypesForDict { expr: Dict({}), types: DisplayVec([DisplayTuple((Bool, Scalar { "
       "mode: Static, "
       "kind: Natural }))]), loc: NoSrcSpan }"},
      {{E::DimensionMismatch{{}, {boolean()}, none}},
       "DimensionMismatch { shape: DisplayVec([]), subscript: DisplayVec([Bool]), loc: NoSrcSpan "
       "}"},
      {{E::Impossible{"say \"no\"\nnow"}}, R"(Impossible { message: "say \"no\"\nnow" })"},
      {{E::CouldNotInferFunction{located_bool(), located_bool()}},
       "CouldNotInferFunction { domain: Located { inner: Bool, src_span: NoSrcSpan }, codomain: "
       "Located { inner: "
       "Bool, src_span: NoSrcSpan } }"},
      {{E::ConversionError{ast::ConversionError(ast::ConversionError::DivideByZero{"x"})}},
       R"(ConversionError(DivideByZero { lhs: "x" }))"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_text(c.error), c.text);
}

TEST(DebugForms, ConversionErrors) {
  using C = ast::ConversionError;
  // Whether a value is named depends on the variant and not on its kind: an operator prints as
  // `InvalidConstraintSense(Neq)` in one and as `{ operator: Lt }` in another. Both forms have to
  // be kept as they are. The operands are texts already, so they print in quotes, numbers
  // included, as "7" does.
  const struct {
    C error;
    const char* text;
  } cases[] = {
      {C::CouldNotConvertValue{"a", "b"}, R"(CouldNotConvertValue { from: "a", to: "b" })"},
      {C::ValueOutOfRange{"7", "0..5"}, R"(ValueOutOfRange { value: "7", range: "0..5" })"},
      {C::JaggedArrayDepthUndetermined{}, "JaggedArrayDepthUndetermined"},
      {C::ShapeError{"bad"}, R"(ShapeError("bad"))"},
      {C::InvalidConstraintSense{ast::ComparisonOp::Neq}, "InvalidConstraintSense(Neq)"},
      {C::UnsupportedComparisonOperatorOnCategoryLabel{ast::ComparisonOp::Lt},
       "UnsupportedComparisonOperatorOnCategoryLabel { operator: Lt }"},
      {C::CategoryLabelCannotBeConstrained{"L"},
       R"(CategoryLabelCannotBeConstrained { name: "L" })"},
      {C::InvalidLogicalOperationInvolvingDecisionVariable{"and", "x", "y"},
       R"(InvalidLogicalOperationInvolvingDecisionVariable { operator: "and", lhs: "x", rhs: "y" })"},
      {C::DivideByZero{"x"}, R"(DivideByZero { lhs: "x" })"},
      {C::OmmxCoefficientError{"zero"}, R"(OmmxCoefficientError("zero"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(debug_text(c.error), c.text);
}

TEST(DebugForms, ModelErrorsAndItems) {
  using M = ModelErrorMessage;
  using N = NamespaceErrorMessage;
  const auto sym = [](const char* s) { return support::Symbol::intern(s); };
  EXPECT_EQ(debug_text(M{M::NestedConstraintNotSupported{}}), "NestedConstraintNotSupported");
  // The optional type is absent and prints as None; the field itself stays in the text.
  EXPECT_EQ(
      debug_text(N{N::ConflictingName{sym("x"), NamespaceItemKind::Placeholder, std::nullopt}}),
      R"(ConflictingName { name: "x", kind: Placeholder, type_: None })");
  // The variant is called Namespace although it holds a NamespaceErrorMessage, and its text uses
  // the variant's name. The labels keep the order in which they were given.
  EXPECT_EQ(
      debug_text(M{M::Namespace{N{N::UndefinedCategoryLabel{sym("C"), {sym("a"), sym("b")}}}}}),
      R"(Namespace(UndefinedCategoryLabel { name: "C", labels: ["a", "b"] }))");
  // An absent entry of this shape prints as None, not as the InferredFromData that type errors use
  // for theirs.
  EXPECT_EQ(
      debug_text(M{M::InconsistentDimensionAndShape{sym("p"), 2, {std::nullopt, latex_var("n")}}}),
      R"(InconsistentDimensionAndShape { name: "p", dim: 2, shape: [None, Some()" +
          latex_var_text("n") + ")] }");
  // The old and the new definition have a span each, printed right after the record it belongs to.
  // The records print their own form, so their text is quoted inside TextRecord.
  EXPECT_EQ(
      debug_text(M{M::ConflictingConstraintDefinition{
          "c", testing::text_record("c: x <= 1"), {}, testing::text_record("c: x >= 1"), {}}}),
      R"(ConflictingConstraintDefinition { name: "c", existing: TextRecord("c: x <= 1"), existing_loc: NoSrcSpan, new: TextRecord("c: x >= 1"), new_loc: NoSrcSpan })");
  // An error from another category prints inside parentheses after the name of the variant that
  // carries it.
  EXPECT_EQ(debug_text(M{M::EgglogError{
                EgglogConversionError{EgglogConversionError::ArityMismatch{"Add", 2, 3}}}}),
            R"(EgglogError(ArityMismatch { node: "Add", expected: 2, actual: 3 }))");
  EXPECT_EQ(debug_text(M{M::TypeError{TypeErrorMessage{TypeErrorMessage::Impossible{"m"}}}}),
            R"(TypeError(Impossible { message: "m" }))");

  // Starts from a typing error, whose error and frame types both differ from those of ModelError,
  // so lifting has to convert the two.
  auto error = WithCallStack<TypeErrorMessage, TypingFrame>::wrap(
      TypeErrorMessage{TypeErrorMessage::Impossible{"m"}});
  // Pushed before lifting, so the check also shows that the stack is carried over and not started
  // anew.
  error.push_item(TypingFrame{TypingFrame::CheckEnumerate{boolean(), {}}});
  // The error is moved from here and must not be read afterwards. Lifting puts the message inside
  // TypeError and the frame inside TypingCallstackItem, while the surrounding WithCallStack form
  // stays the same.
  const ModelError lifted = lift_typing_error(std::move(error));
  EXPECT_EQ(
      debug_text(lifted),
      R"(WithCallStack { error: TypeError(Impossible { message: "m" }), call_stack: CallStack([)"
      "TypingCallstackItem(CheckEnumerate { type_: Bool, loc: NoSrcSpan })]) }");
  // A model item of its own prints without a TypingCallstackItem wrapper, which belongs to frames
  // that come from typing.
  EXPECT_EQ(debug_text(ModelCallStackItem{ModelCallStackItem::AddConstraint{"c", {}}}),
            R"(AddConstraint { name: "c", loc: NoSrcSpan })");
  // Alternate form reaches into the frames.
  EXPECT_EQ(debug_text(TypingFrame{TypingFrame::CheckEnumerate{boolean(), {}}}, true),
            "CheckEnumerate {\n    type_: Bool,\n    loc: NoSrcSpan,\n}");
}

}  // namespace
}  // namespace bq::diagnostics
