/*
 * Checks the helpers that build expressions for rewrite rules by printing each result and
 * comparing it with the exact engine text. Most helpers are covered by one table, where a row
 * pairs a built expression with its text and one loop compares them. The index helpers return
 * families of symbols, facts or subscripts, so their sizes and chosen elements are checked
 * instead. The last test covers NaN literals, which end in an internal error and yield no
 * expression.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "egraph/rule_builders.h"
#include "support/internal_error.h"
#include "term_fixtures.h"

namespace {

using namespace bq::egraph;
using namespace bq::egraph::testing;

Symbol sym(const char* s) { return Symbol::intern(s); }
eqsat::Expr v(const char* s) { return eqsat::var(s); }

TEST(RuleBuilders, Shapes) {
  using bq::ast::OverloadedFoldOp;
  // The vector order becomes the list order, with a outermost and NilExprs closing the list. The
  // vector is moved into the Max row, so later rows must not use it.
  std::vector<eqsat::Expr> ab;
  ab.push_back(v("a"));
  ab.push_back(v("b"));
  const struct {
    eqsat::Expr built;
    const char* text;
  } cases[] = {
      {rule_call(MathPrimOp::Shape, {}), "(Call (PShape) (NilExprs))"},
      {rule_call(MathPrimOp::Max, std::move(ab)),
       "(Call (PMax) (ConsExprs a (ConsExprs b (NilExprs))))"},
      {rule_reciprocal_var(sym("x")), "(Bin x (BPow) (Scalar (f64_with_fin_f64_ops -1.0)))"},
      {rule_array_like_ty(sym("elt"), sym("sh")), "(ArrayLikeTy elt sh false)"},
      {rule_array_like_ty_2(sym("elt"), sym("sh"), true), "(ArrayLikeTy elt sh true)"},
      {rule_scalar_ty(sym("k"), bq::ast::Stage::Dynamic), "(ScalarTy k (Dynamic))"},
      {rule_sub_var_expr(sym("a"), v("e")), "(Bin a (BSub) e)"},
      {rule_sub_expr_var_2(v("e"), sym("a")), "(Bin e (BSub) a)"},
      {rule_bin_i64_expr(MathBinOp::Lt, 3, v("e")),
       "(Bin (Scalar (f64_with_fin_f64_ops 3.0)) (BLt) e)"},
      {rule_xor_expr_bool(v("e"), true), "(Bin e (BXor) (Bool true))"},
      {rule_call_unary_var_2(MathPrimOp::LenAt, sym("a")),
       "(Call (PLenAt) (ConsExprs a (NilExprs)))"},
      {rule_fold_vars(OverloadedFoldOp::Prod, sym("c"), sym("b"), sym("x")), "(Fold (Prod) c b x)"},
      {rule_fold_pattern_f64(OverloadedFoldOp::Sum, sym("c"), sym("x"), 0.5),
       "(Fold (Sum) c (Scalar (f64_with_fin_f64_ops 0.5)) x)"},
      {rule_fold_pattern_2(OverloadedFoldOp::Min, ConditionList{}, sym("b"), sym("x")),
       "(Fold (Min) (NilConditions) b x)"},
      {rule_bool_literal(false), "(Bool false)"},
      {rule_bool_literal(sym("?t")), "(Bool ?t)"},
      {rule_scalar_value(F64WithFinF64Ops(2.0)), "(Scalar (f64_with_fin_f64_ops 2.0))"},
      {rule_scalar_literal_2(std::numeric_limits<double>::infinity()),
       "(Scalar (f64_with_fin_f64_ops inf))"},
      {rule_tuple_vars({sym("?i-tup"), sym("j")}),
       "(Tuple (ConsExprs ?i-tup (ConsExprs j (NilExprs))))"},
      {rule_subscript_var(v("base"), sym("s")), "(Subscript base s (MkNoExt))"},
      {engine_subscript_expr(fvar("c"), {sym("i")}),
       "(Subscript (FVar \"c\") (ConsExprs i (NilExprs)) (MkNoExt))"},
      {rule_partial_dict_ty(sym("a"), sym("b")), "(PartialDictTy a b)"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(c.built), c.text);
}

TEST(RuleBuilders, IndexFamilies) {
  // The range is half open: 0 to 2 gives indices 0 and 1, and the 7 is appended to both names.
  std::vector<Symbol> fresh = fresh_index_symbols(0, 2, 7);
  ASSERT_EQ(fresh.size(), 2u);
  EXPECT_EQ(fresh[0].text(), "s_0_7");
  EXPECT_EQ(fresh[1].text(), "s_1_7");
  std::vector<Symbol> pattern = pattern_index_symbols(0, 2);
  EXPECT_EQ(pattern.at(1).text(), "?i_1");
  EXPECT_TRUE(pattern_index_symbols(3, 3).empty());
  std::vector<eqsat::Fact> facts;
  // The 2 is an offset added to the position of the symbol: w1 sits at position 1, so its axis
  // literal is 2 + 1 = 3.0.
  belong_to_len_at_facts(fvar("x"), 2, {sym("w0"), sym("w1")}, facts);
  ASSERT_EQ(facts.size(), 2u);
  EXPECT_EQ(text_of(facts[1].lhs),
            "(belong_to w1 (Call (PLenAt) (ConsExprs (FVar \"x\") (ConsExprs (Scalar "
            "(f64_with_fin_f64_ops 3.0)) (NilExprs)))))");
  // Half open again: 1 to 2 yields the single subscript 1.0.
  std::vector<eqsat::Expr> subs = subscript_index_exprs(v("b"), 1, 2);
  ASSERT_EQ(subs.size(), 1u);
  EXPECT_EQ(text_of(subs[0]),
            "(Subscript b (ConsExprs (Scalar (f64_with_fin_f64_ops 1.0)) (NilExprs)) (MkNoExt))");
}

TEST(RuleBuilders, NanScalarsAbort) {
  const double nan = std::nan("");
  // The unary plus turns each lambda into a plain function pointer, giving the braced list one
  // element type to deduce.
  for (auto build : {+[](double x) { rule_scalar_literal(x); },
                     +[](double x) { rule_bin_f64_var(x, Symbol::intern("a")); },
                     +[](double x) { assert_float_literal_not_nan(x); }}) {
    try {
      build(nan);
      // Reached only if the builder returns, which would let a NaN into a rule.
      ADD_FAILURE() << "no abort";
    } catch (const bq::support::InternalError& e) {
      EXPECT_EQ(std::string(e.what()), "float literal in a rule must not be NaN");
    }
  }
}

}  // namespace
