/*
 * Checks how operators, set kinds and subscript styles are written as engine terms and read back.
 * Operators go through a live engine instance: built as an expression, evaluated, extracted and
 * decoded to the same value. Malformed terms take a shorter path, where a helper parses text
 * straight into a term dag and turns the decoder's error into a string to compare. The remaining
 * tests pin the numbers and names that go with the variants, and print a style list back from the
 * engine.
 */
#include <gtest/gtest.h>

#include <variant>

#include "egraph/operators.h"
#include "egraph/universe.h"
#include "eqsat/printer.h"
#include "eqsat/reader.h"
#include "support/debug_writer.h"

namespace {

using namespace bq::egraph;
using bq::ast::SetKind;
using bq::ast::SubscriptStyle;

// The error of decoding `text` (in the engine syntax) as "kind: fields".
template <class Decode>
std::string failure(Decode decode, const char* text) {
  // `text` must be valid engine syntax, because the parse result is dereferenced unchecked. The
  // decoder sees only this local dag and the id of its root.
  eqsat::TermDag dag;
  // Terms are added bottom-up by reading the expression back through a dag of its own.
  std::function<eqsat::TermId(const eqsat::Expr&)> add =
      [&](const eqsat::Expr& e) -> eqsat::TermId {
    if (e.kind == eqsat::Expr::Kind::Lit) return dag.add_lit(e.lit);
    if (e.kind == eqsat::Expr::Kind::Var) return dag.add_var(e.name);
    // Children go in first because an application is stored with the ids of its arguments. The
    // function object captures itself by reference to allow the recursion.
    std::vector<eqsat::TermId> children;
    for (const eqsat::Expr& a : e.args) children.push_back(add(a));
    return dag.add_app(e.name, std::move(children));
  };
  auto r = decode(dag, add(*eqsat::parse_expr(text)));
  if (r) return "ok";
  // Expected count first, then actual: "(PShape x)" gives "arity Shape 0 1", with the operator
  // named without its engine prefix.
  if (auto* a = std::get_if<ConversionError::ArityMismatch>(&r.error().value))
    return "arity " + a->node + " " + std::to_string(a->expected) + " " + std::to_string(a->actual);
  if (auto* u = std::get_if<ConversionError::UnexpectedTerm>(&r.error().value))
    return "unexpected " + u->expected + " " + u->actual;
  return "other";
}

TEST(Operators, EveryVariantRoundTripsThroughAnInstance) {
  auto g = new_egraph_with_vocabulary();
  ASSERT_TRUE(g);
  for (std::size_t i = 0; i < prim_op_names().size(); ++i) {
    // The index is cast straight to the enum, so the name table and the enum must have the same
    // length and order.
    auto op = static_cast<MathPrimOp>(i);
    auto v = g->eval_expr(prim_op_to_egraph_expr(op));
    ASSERT_TRUE(v);
    auto x = g->extract_value(*v);
    EXPECT_EQ(decode_prim_op_term(x->dag, x->root), op);
  }
  for (std::size_t i = 0; i < bin_op_names().size(); ++i) {
    auto op = static_cast<MathBinOp>(i);
    auto v = g->eval_expr(bin_op_to_egraph_expr(op));
    ASSERT_TRUE(v);
    auto x = g->extract_value(*v);
    EXPECT_EQ(decode_bin_op_term(x->dag, x->root), op);
  }
  // Primitive operators carry the prefix P in the engine and binary ones B, which keeps names
  // shared by both apart.
  EXPECT_EQ(eqsat::to_string(prim_op_to_egraph_expr(MathPrimOp::NDEnumerate)), "(PNDEnumerate)");
  EXPECT_EQ(eqsat::to_string(bin_op_to_egraph_expr(MathBinOp::Intersect)), "(BIntersect)");
  // These fix the numeric values, so inserting or moving a variant ahead of them fails here.
  EXPECT_EQ(static_cast<int>(MathPrimOp::Neg), 9);
  EXPECT_EQ(static_cast<int>(MathPrimOp::Abs), 10);
  EXPECT_EQ(static_cast<int>(MathPrimOp::Ceil), 28);
  EXPECT_EQ(static_cast<int>(MathPrimOp::Floor), 29);
  EXPECT_EQ(static_cast<int>(MathPrimOp::Not), 30);
}

TEST(Operators, DecodingFailures) {
  // Operators are terms without arguments. A known head with arguments is reported as an arity
  // error, not as an unexpected term.
  EXPECT_EQ(failure(decode_prim_op_term, "(PShape x)"), "arity Shape 0 1");
  EXPECT_EQ(failure(decode_bin_op_term, "(BLeq a b)"), "arity Leq 0 2");
  EXPECT_EQ(failure(decode_prim_op_term, "3"), "unexpected MathPrimOp 3");
  EXPECT_EQ(failure(decode_bin_op_term, "x"), "unexpected MathBinOp x");
  // An operator of the other sort is refused even though it is well formed.
  EXPECT_EQ(failure(decode_prim_op_term, "(BAdd)"), "unexpected MathPrimOp (BAdd)");
  EXPECT_EQ(failure(decode_bin_op_term, "(PMax)"), "unexpected MathBinOp (PMax)");
  // Wrong case, one letter short and one letter long: the whole name has to match, not a prefix.
  for (const char* near : {"(Pshape)", "(PShap)", "(PShapes)"})
    EXPECT_EQ(failure(decode_prim_op_term, near), std::string("unexpected MathPrimOp ") + near);
}

TEST(Operators, BinaryOperatorCostsAndDebugNames) {
  // Takes names without the engine prefix. Zero is a real answer for these two, distinct from the
  // nullopt that other operators and near misses get.
  EXPECT_EQ(bin_op_variant_cost("Intersect"), 0);
  EXPECT_EQ(bin_op_variant_cost("Union"), 0);
  for (const char* other : {"Add", "Diff", "Unio", "Unions", "Intersects"})
    EXPECT_EQ(bin_op_variant_cost(other), std::nullopt) << other;
  std::string out;
  bq::support::StringSink sink(out);
  bq::support::DebugWriter w(sink);
  debug_fmt(w, MathBinOp::Max);
  debug_fmt(w, MathPrimOp::LenAt);
  // Both names are appended to the same string with no prefix and no separator.
  EXPECT_EQ(out, "MaxLenAt");
}

TEST(LatexSettings, SetKindsAndSubscriptStylesAsTerms) {
  EXPECT_EQ(eqsat::to_string(set_kind_to_term(SetKind::Natural)), "(SNatural)");
  EXPECT_EQ(eqsat::to_string(subscript_style_to_term(SubscriptStyle::Parens)), "(Parens)");
  EXPECT_EQ(failure(set_kind_from_term, "(SGeneral)"), "ok");
  EXPECT_EQ(failure(set_kind_from_term, "(SGeneral 1)"), "arity General 0 1");
  // Set kinds need their S prefix in the engine, while subscript styles are written without one.
  EXPECT_EQ(failure(set_kind_from_term, "(General)"), "unexpected SetKind (General)");
  EXPECT_EQ(failure(subscript_style_from_term, "(Parens)"), "ok");
  EXPECT_EQ(failure(subscript_style_from_term, "(Sup 1 2)"), "arity Sup 0 2");
  EXPECT_EQ(failure(subscript_style_from_term, "(Superscript)"),
            "unexpected SubscriptStyle (Superscript)");
  // These lookups take the bare name, and an unknown one gives nullopt instead of a default
  // number.
  EXPECT_EQ(set_kind_variant_from_ident("General"), 10);
  EXPECT_EQ(set_kind_variant_from_ident("Natural"), 0);
  EXPECT_EQ(set_kind_variant_from_ident("Other"), std::nullopt);
  auto g = new_expr_universe_egraph();
  ASSERT_TRUE(g);
  // The output of the extraction is the last result of the program; it must list the styles in the
  // order given.
  auto styles = g->run_program_text("(extract (MkSubscriptStyles (vec-of (Sub) (Bracket))))");
  ASSERT_TRUE(styles) << styles.error().display();
  EXPECT_EQ(styles->back().text, "(MkSubscriptStyles (vec-of (Sub) (Bracket)))");
}

}  // namespace
