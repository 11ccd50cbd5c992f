// Debug forms of the expression tree: every node variant with its name and field order, the
// records nodes hold, and the extensions of the three phases.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "ast/stream_dict.h"
#include "ast/text_list.h"
#include "ast/tree_fixtures.h"
#include "debug_fixtures.h"

namespace bq::ast {
namespace {

using namespace debug_testing;

// One node beside the whole compact text it must print. The text is compared in full, so a changed
// separator, space or field order fails the case as surely as a wrong name.
struct ExprCase {
  PE node;
  std::string text;
};

// Each call builds a new located variable, so a case can use it as an operand and put kX or kY at
// the same place in its expected text.
PRef X() { return pfv("x"); }
PRef Y() { return pfv("y"); }
// Wraps an operator without a span, which is why expected texts spell it through loc:
// at(BinaryLogicalOp::Xor) prints as loc("Xor").
template <class Op>
Located<Op> at(Op op) {
  return located(std::move(op));
}
const std::string kNoSpan = "src_span: NoSrcSpan";

// The expected texts are assembled from loc, kX and kY instead of being read back from the
// printer, so they stay an independent statement of the format. A variant added to the tree needs
// an entry here, because the test below compares the number of distinct tags with the variant
// count.
std::vector<ExprCase> every_expr_variant() {
  using LV = LiteralValue<PP>;
  using Pat = Pattern<PP>;
  // Gives the Lam case a pattern whose name hint is present, so that one text shows both states of
  // an optional: name_hint prints as Some(...) and the missing type_hint as None. The hint is
  // located itself and therefore gets its own loc layer.
  const PatternRef<PP> hinted(Located<Pat>{
      Pat(Pat::BVar{0, Located<IrrelevantName>{IrrelevantName{sym("i")}, {}}, {}}), {}});
  // The two operands have different names on purpose. With the same variable on both sides, a
  // printer that swapped lhs and rhs, or func and arg, would still match.
  const std::string x = kX, y = kY;
  // Each loc call stands for one Located layer. For the literal -3 the value gives loc("-3"), the
  // Integer record around it is wrapped by the second loc, and the Literal node closes the text
  // with its own ext. Where a field is not located there is no loc: the axis of Roll is a bare
  // Some(2), while the axes of FoldTensorLike are located one by one inside Some([...]). The
  // vector copies its elements out of this list, so the nodes have to be copyable.
  return {
      {PE::Literal{located(LV(LV::Integer{located<std::int64_t>(-3), {}})), {}},
       "Literal { literal: " + loc("Integer { value: " + loc("-3") + ", ext: NoExt }") +
           ", ext: NoExt }"},
      {PE::FVar{sym("x"), {}}, R"(FVar { name: "x", ext: NoExt })"},
      {PE::BVar{BoundVar{1, 2}, {}},
       "BVar { index: BoundVar { binder_index: 1, var_offset: 2 }, ext: NoExt }"},
      {PE::Sig{X(), pty(PTy::Bool{}), {}},
       "Sig { body: " + x + ", sig: " + loc("Bool") + ", ext: NoExt }"},
      {PE::Tuple{{}, {}}, "Tuple { components: [], ext: NoExt }"},
      {PE::List{{X(), Y()}, {}}, "List { elements: [" + x + ", " + y + "], ext: NoExt }"},
      {PE::Dict{DictEntries<PP>({{X(), Y()}}), {}},
       "Dict { entries: Dict({" + x + ": " + y + "}), ext: NoExt }"},
      {PE::Slice{located(SliceSpec<PP>{X(), std::nullopt, std::nullopt}), {}},
       "Slice { spec: " + loc("SliceSpec { start: Some(" + x + "), stop: None, step: None }") +
           ", ext: NoExt }"},
      {PE::Lam{hinted, std::nullopt, X(), {}},
       "Lam { pattern: " +
           loc("BVar { var_offset: 0, name_hint: Some(" + loc(R"(IrrelevantName("i"))") +
               "), ext: NoExt }") +
           ", type_hint: None, body: " + x + ", ext: NoExt }"},
      {PE::App{X(), Y(), {}}, "App { lhs: " + x + ", rhs: " + y + ", ext: NoExt }"},
      {PE::IterCategoryLabels{sym("Color"), {}},
       R"(IterCategoryLabels { name: "Color", ext: NoExt })"},
      {PE::CategoryLabelCount{sym("Color"), {}},
       R"(CategoryLabelCount { name: "Color", ext: NoExt })"},
      {PE::OverloadedShapeOp{at(ShapeOp::len_at(located<std::uint64_t>(1))), X(), {}},
       "OverloadedShapeOp { operator: " + loc("LenAt(" + loc("1") + ")") + ", arg: " + x +
           ", ext: NoExt }"},
      {PE::OverloadedUnaryNumeric{at(UnaryNumericOp::Log10), X(), {}},
       "OverloadedUnaryNumeric { operator: " + loc("Log10") + ", arg: " + x + ", ext: NoExt }"},
      {PE::OverloadedUnaryLogical{at(UnaryLogicalOp{}), X(), {}},
       "OverloadedUnaryLogical { operator: " + loc("Not") + ", arg: " + x + ", ext: NoExt }"},
      {PE::OverloadedBinaryLogical{at(BinaryLogicalOp::Xor), X(), Y(), {}},
       "OverloadedBinaryLogical { operator: " + loc("Xor") + ", lhs: " + x + ", rhs: " + y +
           ", ext: NoExt }"},
      {PE::OverloadedBinaryNumeric{at(BinaryNumericOp::Min), X(), Y(), {}},
       "OverloadedBinaryNumeric { operator: " + loc("Min") + ", lhs: " + x + ", rhs: " + y +
           ", ext: NoExt }"},
      {PE::OverloadedComparison{Comparison<PP>{at(ComparisonOp::Leq), X(), Y(), {}}},
       "OverloadedComparison(Comparison { operator: " + loc("Leq") + ", lhs: " + x + ", rhs: " + y +
           ", ext: NoExt })"},
      {PE::OverloadedNumericFold{at(OverloadedFoldOp::Prod), X(), {}},
       "OverloadedNumericFold { operator: " + loc("Prod") + ", operand: " + x + ", ext: NoExt }"},
      {PE::FoldTensorLike{at(OverloadedFoldOp::Sum),
                          X(),
                          std::vector{located<std::uint64_t>(0), located<std::uint64_t>(2)},
                          {}},
       "FoldTensorLike { operator: " + loc("Sum") + ", arg: " + x + ", axis: Some([" + loc("0") +
           ", " + loc("2") + "]), ext: NoExt }"},
      {PE::Map{X(), Y(), {}}, "Map { func: " + x + ", arg: " + y + ", ext: NoExt }"},
      {PE::Roll{X(), Y(), 2, {}},
       "Roll { array: " + x + ", offset: " + y + ", axis: Some(2), ext: NoExt }"},
      {PE::Filter{X(), Y(), {}}, "Filter { predicate: " + x + ", operand: " + y + ", ext: NoExt }"},
      {PE::FlatMap{X(), Y(), {}}, "FlatMap { func: " + x + ", arg: " + y + ", ext: NoExt }"},
      {PE::Rows{X(), {}}, "Rows { array: " + x + ", ext: NoExt }"},
      {PE::Indices{X(), {}}, "Indices { array: " + x + ", ext: NoExt }"},
      {PE::Enumerate{X(), {}}, "Enumerate { operand: " + x + ", ext: NoExt }"},
      {PE::NDEnumerate{X(), {}}, "NDEnumerate { operand: " + x + ", ext: NoExt }"},
      {PE::Subscript{X(), located(SubscriptItems<PlainPhase>{Y()}), {}},
       "Subscript { body: " + x + ", subscripts: " + loc("[" + y + "]") + ", ext: NoExt }"},
      {PE::ToStream{X(), {}}, "ToStream { operand: " + x + ", ext: NoExt }"},
      {PE::Unique{X(), {}}, "Unique { operand: " + x + ", ext: NoExt }"},
      {PE::DictOp{at(DictOpKind::Values), X(), {}},
       "DictOp { operator: " + loc("Values") + ", dict: " + x + ", ext: NoExt }"},
      {PE::Range{RangeSpec<PP>(RangeSpec<PP>::FromTo{X(), Y()}), {}},
       "Range { spec: FromTo { start: " + x + ", stop: " + y + " }, ext: NoExt }"},
      {PE::GenArray{X(), {Y()}, {}},
       "GenArray { func: " + x + ", shape: [" + y + "], ext: NoExt }"},
      {PE::GenDict{X(), Y(), {}}, "GenDict { key_set: " + x + ", func: " + y + ", ext: NoExt }"},
      // Written as the List it stands for.
      {make_text_list<PP>({sym("s")}, {}),
       "List { elements: [" +
           loc("Literal { literal: " + loc("String { value: " + loc(R"("s")") + ", ext: NoExt }") +
               ", ext: NoExt }") +
           "], ext: NoExt }"},
  };
}

// Checks two things in one pass: that each case prints its exact text, and that the cases together
// reach the expected number of variants.
TEST(ExprDebug, EveryVariantWithItsFieldsInDeclarationOrder) {
  // A set, so two cases of the same variant count once and cannot make up for a variant that has
  // no case.
  std::set<std::size_t> tags;
  for (const ExprCase& c : every_expr_variant()) {
    // Recorded before the comparison, and EXPECT_EQ does not stop the test, so a wrong text leaves
    // the variant count unaffected and both results are reported.
    tags.insert(c.node.tag());
    EXPECT_EQ(compact(c.node), c.text) << "tag " << c.node.tag();
  }
  // Compact sums exist in the LaTeX and typed phases only, and are written as the trees they
  // stand for (term_sum_test.cpp).
  EXPECT_EQ(tags.size(), kAstExprVariantCount - 1);
}

// Covers the records that the node cases show only inside a larger text, and the optional states
// they leave out: Roll has the axis Some(2) there and None here, and the Lam here has a type hint
// but no name hint.
TEST(ExprDebug, HeldRecords) {
  using Pat = Pattern<PP>;
  using LV = LiteralValue<PP>;
  // A third name is needed for FromToStep, whose start, stop and step must all differ for a mix-up
  // of any two to show.
  const std::string x = kX, y = kY,
                    z = R"(Located { inner: FVar { name: "z", ext: NoExt }, src_span: NoSrcSpan })";
  // The records have unrelated types, so each is rendered while the table is being built and the
  // table holds only strings. The first member is the printed text and the second the expected
  // one.
  const struct {
    std::string text;
    std::string expected;
  } cases[] = {
      {compact(Pat(Pat::BVar{3, std::nullopt, {}})),
       "BVar { var_offset: 3, name_hint: None, ext: NoExt }"},
      {compact(Pat(Pat::FVar{sym("v"), {}})), R"(FVar { var: "v", ext: NoExt })"},
      {compact(Pat(Pat::Tuple{{PatternRef<PP>(located(Pat(Pat::FVar{sym("v"), {}})))}, {}})),
       "Tuple { patterns: [" + loc(R"(FVar { var: "v", ext: NoExt })") + "], ext: NoExt }"},
      {compact(Pat(Pat::Tuple{{}, {}})), "Tuple { patterns: [], ext: NoExt }"},
      {compact(LV(LV::Bool{located(true), {}})), "Bool { value: " + loc("true") + ", ext: NoExt }"},
      {compact(LV(LV::String{located(std::string("s")), {}})),
       "String { value: " + loc(R"("s")") + ", ext: NoExt }"},
      {compact(RangeSpec<PP>(RangeSpec<PP>::To{X()})), "To { stop: " + x + " }"},
      {compact(RangeSpec<PP>(RangeSpec<PP>::FromToStep{X(), Y(), pfv("z")})),
       "FromToStep { start: " + x + ", stop: " + y + ", step: " + z + " }"},
      {compact(SliceSpec<PP>{}), "SliceSpec { start: None, stop: None, step: None }"},
      {compact(DictEntries<PP>()), "Dict({})"},
      {compact(DictEntries<PP>({{X(), Y()}, {Y(), X()}})),
       "Dict({" + x + ": " + y + ", " + y + ": " + x + "})"},
      {compact(PE(PE::Roll{X(), Y(), std::nullopt, {}})),
       "Roll { array: " + x + ", offset: " + y + ", axis: None, ext: NoExt }"},
      {compact(PE(PE::FoldTensorLike{at(OverloadedFoldOp::Max), X(), std::nullopt, {}})),
       "FoldTensorLike { operator: " + loc("Max") + ", arg: " + x + ", axis: None, ext: NoExt }"},
      {compact(PE(PE::OverloadedShapeOp{at(ShapeOp::shape()), X(), {}})),
       "OverloadedShapeOp { operator: " + loc("Shape") + ", arg: " + x + ", ext: NoExt }"},
      {compact(PE(PE::Lam{PatternRef<PP>(located(Pat(Pat::BVar{0, std::nullopt, {}}))),
                          pty(PTy::String{}),
                          X(),
                          {}})),
       "Lam { pattern: " + loc("BVar { var_offset: 0, name_hint: None, ext: NoExt }") +
           ", type_hint: Some(" + loc("String") + "), body: " + x + ", ext: NoExt }"},
  };
  // A failure prints both strings, and the record name at their start identifies the case. In the
  // two-entry dictionary the pairs must come out in the order given, x: y before y: x.
  for (const auto& c : cases) EXPECT_EQ(c.text, c.expected);
}

// The LaTeX phase prints each node's metadata in full, in both forms.
TEST(ExprDebug, LatexPhaseFreeVariable) {
  // The fixture returns the located node, and the whole of it is printed here, so both expected
  // texts begin with the Located wrapper.
  const auto node = testing::fvar("x");
  // The form of metadata with nothing set: two absent optionals and an empty list, all written out
  // where a plain node has only NoExt.
  const std::string meta =
      "LaTeXMetadata { custom_latex: None, set_style: None, subscript_styles: [] }";
  // The metadata text is spliced in as the value of ext. The brace that follows it closes FVar,
  // and the last one closes Located.
  EXPECT_EQ(compact(node),
            R"(Located { inner: FVar { name: "x", ext: )" + meta + " }, src_span: NoSrcSpan }");
  // The alternate layout indents by four spaces per level and puts a comma after every field, the
  // last one included. The outermost closing brace has neither a comma nor a line break after it.
  EXPECT_EQ(alternate(node),
            "Located {\n"
            "    inner: FVar {\n"
            "        name: \"x\",\n"
            "        ext: LaTeXMetadata {\n"
            "            custom_latex: None,\n"
            "            set_style: None,\n"
            "            subscript_styles: [],\n"
            "        },\n"
            "    },\n"
            "    src_span: NoSrcSpan,\n"
            "}");
}

// Going through inner drops the Located around the whole node. The two that remain are the one
// around the literal and the one around its value 3. The metadata also appears twice, since the
// Integer record and the Literal node each have an extension.
TEST(ExprDebug, LatexPhaseLiteralIsLocatedTwice) {
  const std::string meta =
      "LaTeXMetadata { custom_latex: None, set_style: None, subscript_styles: [] }";
  EXPECT_EQ(compact(testing::int_lit(3)->inner),
            "Literal { literal: " + loc("Integer { value: " + loc("3") + ", ext: " + meta + " }") +
                ", ext: " + meta + " }");
}

// Line and column numbers must appear unshifted: the positions 3, 4 and 3, 9 come out as the same
// four numbers, with the file name in quotes.
TEST(ExprDebug, SpansPrintAsStored) {
  const auto node = testing::fvar("x", SrcSpan::real("model.py", SrcLoc{3, 4}, SrcLoc{3, 9}));
  const std::string text = compact(node);
  // Only the span part is searched for, so this test does not depend on how the metadata before it
  // prints. The last brace of the pattern closes Located, which also pins src_span as the final
  // field. The earlier closing parenthesis is part of the text, because a raw string ends only
  // where a parenthesis is followed directly by a quote.
  EXPECT_NE(
      text.find(
          R"(src_span: Real(RealSrcSpan { filename: "model.py", start: SrcLoc { line: 3, column: 4 }, )"
          R"(end: SrcLoc { line: 3, column: 9 } }) })"),
      std::string::npos)
      << text;
}

// In the alternate form an empty collection stays on its field's line, while a wrapper with
// a value opens lines of its own.
TEST(ExprDebug, AlternateEmptyCollections) {
  // The name Dict appears twice: the outer one is the node, the inner one the record that holds
  // its entries. That record is a wrapper with one unnamed field, so even the empty braces move to
  // a line of their own.
  EXPECT_EQ(alternate(PE(PE::Dict{DictEntries<PP>(), {}})),
            "Dict {\n"
            "    entries: Dict(\n"
            "        {},\n"
            "    ),\n"
            "    ext: NoExt,\n"
            "}");
  // The contrast to the dictionary: components is a bare list with no wrapper around it, so its
  // empty brackets follow the field name directly.
  EXPECT_EQ(alternate(PE(PE::Tuple{{}, {}})),
            "Tuple {\n"
            "    components: [],\n"
            "    ext: NoExt,\n"
            "}");
  // The one unnamed field opens its own line too.
  const std::string comparison =
      alternate(PE(PE::OverloadedComparison{Comparison<PP>{at(ComparisonOp::Gt), X(), Y(), {}}}));
  // Only the beginning and the end of this long text are compared. The lines between them are the
  // operands, whose layout does not matter here. The operator shows the nesting: Comparison sits
  // one level in, its fields two, and the fields of Located three.
  const std::string head =
      "OverloadedComparison(\n"
      "    Comparison {\n"
      "        operator: Located {\n"
      "            inner: Gt,\n"
      "            src_span: NoSrcSpan,\n"
      "        },\n";
  EXPECT_EQ(comparison.substr(0, head.size()), head);
  // Three closings in a row: the last field of Comparison, its brace at one level with the comma
  // of an unnamed field, and the parenthesis of the variant with no indentation.
  const std::string tail = "        ext: NoExt,\n    },\n)";
  EXPECT_EQ(comparison.substr(comparison.size() - tail.size()), tail);
}

// Typed nodes print `WithType`, or `WithTypeAndDictionary` with the evidence between the
// type and the metadata.
TEST(ExprDebug, TypedPhaseExtensions) {
  using TE = TypedExpr;
  const std::string meta =
      "LaTeXMetadata { custom_latex: None, set_style: None, subscript_styles: [] }";
  // The type is held through a counted reference and is not located, so it prints directly after
  // type_ without a Located layer. The trailing empty braces leave the metadata at its defaults,
  // which is the meta text above.
  const WithType with_type{
      Rc<Type<TypedPhase>>(scalar_type<TypedPhase>(Stage::Static, ScalarKind::Integer)), {}};
  // Kept as a located node because it serves twice: its inner part is printed alone first, then
  // the whole node becomes the operand of ToStream.
  const auto bvar = located_expr<TypedPhase>(TE::BVar{BoundVar{0, 1}, with_type});
  const std::string bvar_text =
      "BVar { index: BoundVar { binder_index: 0, var_offset: 1 }, ext: WithType { type_: "
      "Scalar { mode: Static, kind: Integer }, inner: " +
      meta + " } }";
  EXPECT_EQ(compact(bvar->inner), bvar_text);

  // The stream's element is located although the stream type itself is not, so exactly one loc
  // belongs in the type part of the expected text. The evidence variant has no fields and prints
  // as its bare name.
  const WithTypeAndDictionary with_dict{
      Rc<Type<TypedPhase>>(Type<TypedPhase>(Type<TypedPhase>::Stream{
          located_type<TypedPhase>(scalar_type<TypedPhase>(Stage::Static, ScalarKind::Natural))})),
      make_dictionary(ToStreamDict(ToStreamDict::FromNatural{})),
      {}};
  // The extensions nest: the operand's text already contains its own WithType, and the extension
  // of the outer node follows after it. Wrapping bvar_text in loc restores the layer that the
  // check before this one had removed.
  EXPECT_EQ(compact(TE(TE::ToStream{bvar, with_dict})),
            "ToStream { operand: " + loc(bvar_text) +
                ", ext: WithTypeAndDictionary { type_: Stream { element: " +
                loc("Scalar { mode: Static, kind: Natural }") +
                " }, dictionary: FromNatural, inner: " + meta + " } }");
  // The extension is printed alone here, without a node around it, so its own name starts at the
  // left margin.
  EXPECT_EQ(alternate(with_dict),
            "WithTypeAndDictionary {\n"
            "    type_: Stream {\n"
            "        element: Located {\n"
            "            inner: Scalar {\n"
            "                mode: Static,\n"
            "                kind: Natural,\n"
            "            },\n"
            "            src_span: NoSrcSpan,\n"
            "        },\n"
            "    },\n"
            "    dictionary: FromNatural,\n"
            "    inner: LaTeXMetadata {\n"
            "        custom_latex: None,\n"
            "        set_style: None,\n"
            "        subscript_styles: [],\n"
            "    },\n"
            "}");
}

}  // namespace
}  // namespace bq::ast
