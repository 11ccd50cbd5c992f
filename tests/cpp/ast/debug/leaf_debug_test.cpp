// Debug forms of the leaves inside the tree: float and text literals, source positions in
// both forms, operator names, LaTeX settings, and a sink that refuses writes.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "ast/latex_metadata.h"
#include "ast/operators.h"
#include "debug_fixtures.h"

namespace bq::ast {
namespace {

using namespace debug_testing;
using LV = LiteralValue<PP>;

// Prints a number through a real literal node, so the checks cover the path a float takes inside a
// tree. float_text builds the matching expectation, which lets the tables list the digits alone.
std::string float_literal(double value) { return compact(LV(LV::Float{located(value), {}})); }
std::string float_text(const std::string& digits) {
  return "Float { value: " + loc(digits) + ", ext: NoExt }";
}

// The table fixes where the notation changes. 1e15 is still written out and 1e16 has an exponent;
// at the small end 0.0001 is written out and 1e-5 is not. Whole numbers written out keep a .0,
// while a mantissa in exponent form does not gain one: 1e16, but 1.5e300.
TEST(LeafDebug, FloatLiterals) {
  const double inf = std::numeric_limits<double>::infinity();
  // Comparing texts is what makes the special values testable: NaN is unequal to itself, and -0.0
  // equals 0.0 as a number although the sign has to be printed. The sum 0.1 + 0.2 needs 17
  // significant digits to be read back as the same double, and 5e-324 is the smallest positive
  // one.
  const struct {
    double value;
    const char* text;
  } cases[] = {
      {1.0, "1.0"},
      {2.0, "2.0"},
      {0.5, "0.5"},
      {100.0, "100.0"},
      {-3.5, "-3.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {1e15, "1000000000000000.0"},
      {1e16, "1e16"},
      {-1e16, "-1e16"},
      {1.5e300, "1.5e300"},
      {1e-4, "0.0001"},
      {1e-5, "1e-5"},
      {1.5e-5, "1.5e-5"},
      {5e-324, "5e-324"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {inf, "inf"},
      {-inf, "-inf"},
      {std::nan(""), "NaN"},
  };
  for (const auto& c : cases) EXPECT_EQ(float_literal(c.value), float_text(c.text)) << c.text;
}

// The second option sets the number of digits after the point and replaces the shortest form: with
// 3, the value 1.0 prints as 1.000 instead of 1.0. The first option selects the alternate layout,
// which is off here.
TEST(LeafDebug, FloatPrecisionComesFromTheWriter) {
  const LV literal = LV::Float{located(1.0), {}};
  EXPECT_EQ(support::debug_string(literal, support::DebugOptions(false, 3)), float_text("1.000"));
}

TEST(LeafDebug, TextsAndSymbolsAreEscaped) {
  const struct {
    std::string text;
    const char* quoted;
  } cases[] = {
      {"a\"b\nc", R"("a\"b\nc")"},         {"tab\there\r", R"("tab\there\r")"},
      {"back\\slash", R"("back\\slash")"}, {std::string("nul\0end", 7), R"("nul\0end")"},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},  {"bell\x07", R"("bell\u{7}")"},
      {"del\x7f", R"("del\u{7f}")"},       {"", R"("")"},
  };
  // Each text goes through both places where it can occur, as the located value of a string
  // literal and as the bare name of a variable, and must be quoted and escaped alike in both.
  for (const auto& c : cases) {
    EXPECT_EQ(compact(LV(LV::String{located(c.text), {}})),
              "String { value: " + loc(c.quoted) + ", ext: NoExt }");
    EXPECT_EQ(compact(PE(PE::FVar{sym(c.text), {}})),
              std::string("FVar { name: ") + c.quoted + ", ext: NoExt }");
  }
}

// The extremes of both integer kinds. The smallest signed value has no positive counterpart in 64
// bits, so it cannot be printed by negating it first, and the largest unsigned value would come
// out as -1 if it were treated as signed.
TEST(LeafDebug, IntegersPrintAsStored) {
  EXPECT_EQ(compact(LV(LV::Integer{located(std::numeric_limits<std::int64_t>::min()), {}})),
            "Integer { value: " + loc("-9223372036854775808") + ", ext: NoExt }");
  EXPECT_EQ(compact(BoundVar{std::numeric_limits<std::uint64_t>::max(), 0}),
            "BoundVar { binder_index: 18446744073709551615, var_offset: 0 }");
}

TEST(LeafDebug, SourcePositionsAlternate) {
  EXPECT_EQ(alternate(SrcLoc{3, 7}), "SrcLoc {\n    line: 3,\n    column: 7,\n}");
  // Real has one unnamed field, so its record starts on a new line one level in, whereas the named
  // start and end fields keep their record's opening brace on the field's line.
  EXPECT_EQ(alternate(SrcSpan::real("m.py", SrcLoc{3, 7}, SrcLoc{4, 0})),
            "Real(\n"
            "    RealSrcSpan {\n"
            "        filename: \"m.py\",\n"
            "        start: SrcLoc {\n"
            "            line: 3,\n"
            "            column: 7,\n"
            "        },\n"
            "        end: SrcLoc {\n"
            "            line: 4,\n"
            "            column: 0,\n"
            "        },\n"
            "    },\n"
            ")");
  // A variant without fields has nothing to lay out and stays a single word in the alternate form.
  EXPECT_EQ(alternate(SrcSpan::none()), "NoSrcSpan");
  EXPECT_EQ(
      compact(located<std::uint64_t>(5, SrcSpan::real("m.py", SrcLoc{1, 0}, SrcLoc{1, 2}))),
      R"(Located { inner: 5, src_span: Real(RealSrcSpan { filename: "m.py", start: SrcLoc { line: 1, column: 0 }, )"
      R"(end: SrcLoc { line: 1, column: 2 } }) })");
}

// Enumerators print as their bare names, without the type in front. ShapeOp is the mixed case:
// Shape is only a name, while LenAt carries a located axis and prints it in parentheses.
TEST(LeafDebug, OperatorAndKindNames) {
  const struct {
    std::string text;
    const char* name;
  } cases[] = {
      {compact(UnaryNumericOp::Neg), "Neg"},
      {compact(UnaryNumericOp::Log10), "Log10"},
      {compact(UnaryNumericOp::Log2), "Log2"},
      {compact(UnaryNumericOp::Floor), "Floor"},
      {compact(UnaryLogicalOp{}), "Not"},
      {compact(BinaryLogicalOp::Diff), "Diff"},
      {compact(BinaryNumericOp::Min), "Min"},
      {compact(BinaryNumericOp::Max), "Max"},
      {compact(ComparisonOp::Eql), "Eql"},
      {compact(ComparisonOp::Gt), "Gt"},
      {compact(EqualityOp::Neq), "Neq"},
      {compact(DictOpKind::Items), "Items"},
      {compact(OverloadedFoldOp::Prod), "Prod"},
      {compact(Stage::Static), "Static"},
      {compact(ScalarKind::Integer), "Integer"},
      {compact(ShapeOp::shape()), "Shape"},
      {compact(ShapeOp::len_at(located<std::uint64_t>(1))),
       "LenAt(Located { inner: 1, src_span: NoSrcSpan })"},
      {compact(NoExt{}), "NoExt"},
      {compact(IrrelevantName{sym("i")}), R"(IrrelevantName("i"))"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, c.name);
}

LatexRef text_node(const char* text) { return LatexRef(LatexNode{LatexNode::Text{text}}); }

TEST(LeafDebug, LatexSettings) {
  // The two nodes differ in kind as well as in content, so exchanged arguments show in the text.
  // The source "\\y" is a single backslash and a y; printing escapes the backslash, so the raw
  // strings below contain two.
  const LatexRef x = text_node("x");
  const LatexRef y = LatexRef(LatexNode{LatexNode::Raw{"\\y"}});
  // The kind decides how the nodes print. FixArg and OptArg show their single node directly, as in
  // FixArg(Text("x")), while MOptArg shows a bracketed list of all its nodes.
  const auto arg = [](LatexArg::Kind kind, std::vector<LatexRef> nodes) {
    return LatexArg{kind, std::move(nodes)};
  };
  using N = LatexNode;
  const struct {
    LatexNode node;
    const char* text;
  } cases[] = {
      {N{N::Raw{"\\alpha"}}, R"(Raw("\\alpha"))"},
      {N{N::Text{"x"}}, R"(Text("x"))"},
      {N{N::Command{"frac",
                    {arg(LatexArg::Kind::FixArg, {x}), arg(LatexArg::Kind::OptArg, {y}),
                     arg(LatexArg::Kind::MOptArg, {x, y})}}},
       R"(Command { name: "frac", args: [FixArg(Text("x")), OptArg(Raw("\\y")), MOptArg([Text("x"), Raw("\\y")])] })"},
      {N{N::Environment{"align", {}, x}},
       R"(Environment { name: "align", args: [], body: Text("x") })"},
      {N{N::Group{x}}, R"(Group(Text("x")))"},
      {N{N::Math{x}}, R"(Math(Text("x")))"},
      {N{N::DisplayMath{x}}, R"(DisplayMath(Text("x")))"},
      {N{N::Superscript{x, y}}, R"(Superscript(Text("x"), Raw("\\y")))"},
      {N{N::Subscript{x, y}}, R"(Subscript(Text("x"), Raw("\\y")))"},
      {N{N::Concat{{x, y}}}, R"(Concat([Text("x"), Raw("\\y")]))"},
      {N{N::LineBreak{}}, "LineBreak"},
  };
  for (const auto& c : cases) EXPECT_EQ(compact(c.node), c.text);

  // Sets all three fields at once, the counterpart to the default metadata whose fields print as
  // None, None and an empty list.
  const LaTeXMetadata meta(LaTeXMetadata::Fields{
      x, SetStyle{std::nullopt, SetKind::Natural}, {SubscriptStyle::Sub, SubscriptStyle::Parens}});
  EXPECT_EQ(
      compact(meta),
      R"(LaTeXMetadata { custom_latex: Some(Text("x")), set_style: Some(SetStyle { element: None, kind: Natural }), )"
      "subscript_styles: [Sub, Parens] }");
  EXPECT_EQ(compact(SetStyle{y, SetKind::General}),
            R"(SetStyle { element: Some(Raw("\\y")), kind: General })");
  // Joins two names so that one comparison covers both enumerators: Sup followed by Bracket.
  EXPECT_EQ(compact(SubscriptStyle::Sup) + compact(SubscriptStyle::Bracket), "SupBracket");
}

// The first refused write ends the form: nothing after it reaches the sink, whatever the
// record and the layout.
TEST(LeafDebug, RefusedWritesStopTheForm) {
  using Writer = std::function<void(support::DebugWriter&)>;
  const PE node = PE::App{pfv("x"), pfv("y"), {}};
  const PTy type = PTy::Tuple{{pty(PTy::Bool{}), pty(PTy::RangeNat{pfv("n")})}};
  const LaTeXMetadata meta(
      LaTeXMetadata::Fields{text_node("x"), std::nullopt, {SubscriptStyle::Sub}});
  // The function wrapper hides the different record types behind one signature, so the loops below
  // can treat them alike. The lambdas hold references, so node, type and meta must outlive this
  // array.
  const Writer records[] = {
      [&](support::DebugWriter& w) { w.value(node); },
      [&](support::DebugWriter& w) { w.value(type); },
      [&](support::DebugWriter& w) { w.value(meta); },
  };
  for (const bool alt : {false, true}) {
    for (const Writer& write : records) {
      // A complete run into a plain string supplies the reference text for this record and layout.
      // The refused runs are measured against it, so no expected text has to be written down.
      std::string full;
      support::StringSink full_sink(full);
      support::DebugWriter reference(full_sink, support::DebugOptions(alt));
      write(reference);
      // These count writes, not characters. Every record has to need more than 20 writes in both
      // layouts, otherwise nothing would be refused and the ok() check would fail; a shorter
      // record added above needs smaller limits.
      for (std::size_t accepted : {0, 1, 5, 20}) {
        // The sink uses up its allowance, so every limit gets a new sink and a new writer.
        RefusingSink sink(accepted);
        support::DebugWriter w(sink, support::DebugOptions(alt));
        write(w);
        EXPECT_FALSE(w.ok()) << full;
        // What got through must be an exact beginning of the full text, and the next check demands
        // that it is a strict one, so a form that was completed after all also fails.
        EXPECT_EQ(full.substr(0, sink.out.size()), sink.out);
        EXPECT_LT(sink.out.size(), full.size());
        if (accepted == 0) {
          EXPECT_EQ(sink.out, "");
        }
      }
    }
  }
}

}  // namespace
}  // namespace bq::ast
