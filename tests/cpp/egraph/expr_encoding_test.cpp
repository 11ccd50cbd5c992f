/*
 * Checks the engine text produced for expressions, types, conditions and lists, first as plain
 * encodings and then as query patterns. A pattern is the encoding with each variable of an open
 * set replaced by a rule variable, so with an empty set both must agree. The expected strings fix
 * constructor names, argument order and list shape, which readers and rules on the engine side
 * have to match.
 */
#include <gtest/gtest.h>

#include <limits>

#include "egraph/expr_encoding.h"
#include "egraph/expr_patterns.h"
#include "egraph/leaf_terms.h"
#include "term_fixtures.h"

namespace {

using namespace bq::egraph;
using namespace bq::egraph::testing;
using bq::ast::LatexNode;

TEST(ExprEncoding, NodesAndEmptyListsKeepTheirShapes) {
  // Expression and condition lists are chains of Cons cells ending in Nil, while dictionary
  // entries sit in a vector container that is `vec-empty` or `vec-of`. Negative zero keeps its
  // sign, a negative nonce is written as it is, and a lambda without a type hint still has its
  // third argument, OptionalType_none.
  const struct {
    PE value;
    const char* text;
  } cases[] = {
      {PE{PE::Nothing{}}, "(Nothing)"},
      {tuple({}), "(Tuple (NilExprs))"},
      {tuple({num(1)}), "(Tuple (ConsExprs (Scalar (f64_with_fin_f64_ops 1.0)) (NilExprs)))"},
      {PE{PE::Dict{}}, "(Dict (MkExprPairs (vec-empty)))"},
      {PE{PE::Call{MathPrimOp::Shape, {}}}, "(Call (PShape) (NilExprs))"},
      {pvar("x"), "(Var (MkVar \"x\" 0 (MkNonce 0)))"},
      {pvar("x", 2, -7), "(Var (MkVar \"x\" 2 (MkNonce -7)))"},
      {bin(MathBinOp::Add, fvar("a"), num(-0.0)),
       "(Bin (FVar \"a\") (BAdd) (Scalar (f64_with_fin_f64_ops -0.0)))"},
      {PE{PE::Lam{pvar("i"), pvar("i"), OptionalBQType<P>{}}},
       "(Lam (Var (MkVar \"i\" 0 (MkNonce 0))) (Var (MkVar \"i\" 0 (MkNonce 0))) "
       "(OptionalType_none))"},
      {PE{PE::Fold{bq::ast::OverloadedFoldOp::Max, {}, num(1), bq::ast::NoExt{}}},
       "(Fold (Max) (NilConditions) (Scalar (f64_with_fin_f64_ops 1.0)) (MkNoExt))"},
      {PE{PE::Subscript{fvar("c"), {fvar("i")}, bq::ast::NoExt{}}},
       "(Subscript (FVar \"c\") (ConsExprs (FVar \"i\") (NilExprs)) (MkNoExt))"},
      {PE{PE::Dict{{BQExprPair<P>{num(1), fvar("v")}}}},
       "(Dict (MkExprPairs (vec-of (MkBQExprPair (Scalar (f64_with_fin_f64_ops 1.0)) (FVar "
       "\"v\")))))"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(bq_expr_to_engine_expr(c.value)), c.text);
}

TEST(ExprEncoding, TypesDimensionsAndConditions) {
  using T = PT;
  // A type's lists, such as tuple members, array dimensions and literal strings, all use vector
  // containers. The strings "b", "a", "b" stay in that order with the repeat kept, so the encoding
  // neither sorts nor removes duplicates.
  const struct {
    T value;
    const char* text;
  } cases[] = {
      {T{T::Scalar{bq::ast::ScalarKind::Natural, bq::ast::Stage::Static}},
       "(ScalarTy (Natural) (Static))"},
      {T{T::Bool{}}, "(BoolTy)"},
      {T{T::Tuple{}}, "(TupleTy (MkTypes (vec-empty)))"},
      {T{T::ArrayLike{T{T::Bottom{}}, {}, true}},
       "(ArrayLikeTy (BottomTy) (MkArrayDims (vec-empty)) true)"},
      {T{T::LiteralString{{"b", "a", "b"}}},
       "(LiteralStringTy (MkStrs (vec-of \"b\" \"a\" \"b\")))"},
      {T{T::ArrayLike{T{T::Slice{}},
                      {ArrayDim<P>{ArrayDim<P>::InferredFromData{}},
                       ArrayDim<P>{ArrayDim<P>::Fixed{T{T::RangeNat{fvar("n")}}}}},
                      false}},
       "(ArrayLikeTy (SliceTy) (MkArrayDims (vec-of (InferredFromData) (Fixed (RangeNatTy (FVar "
       "\"n\"))))) false)"},
  };
  for (const auto& c : cases) EXPECT_EQ(text_of(bq_type_to_engine_expr(c.value)), c.text);
  using C = Condition<P>;
  EXPECT_EQ(
      text_of(bq_condition_to_engine_expr(C{C::BelongTo{fvar("i"), fvar("S"), bq::ast::NoExt{}}})),
      "(BelongTo (FVar \"i\") (FVar \"S\") (MkNoExt))");
  // Each condition becomes the head of a cell and the rest its tail, so the first condition ends
  // up outermost.
  std::vector<C> two = {C{C::SuchThat{fvar("p")}}, C{C::Let{fvar("a"), fvar("b")}}};
  EXPECT_EQ(text_of(build_vec_list_expr_of_conditions<P>(two)),
            "(ConsConditions (SuchThat (FVar \"p\")) (ConsConditions (Let (FVar \"a\") (FVar "
            "\"b\")) (NilConditions)))");
}

TEST(ExprEncoding, LatexPayloadsDifferOnlyAtTheirPositions) {
  LE body{LE::Bool{true}};
  // Only the hint varies between the calls, so any difference in the text comes from that
  // position.
  auto fold = [&](FoldRangeHint hint) {
    return text_of(bq_expr_to_engine_expr_latex(
        LE{LE::Fold{bq::ast::OverloadedFoldOp::Sum, {}, body, std::move(hint)}}));
  };
  EXPECT_EQ(fold(FoldRangeHint{}), "(Fold (Sum) (NilConditions) (Bool true) (FoldRangeHint_none))");
  // A hint that is present but has no dimensions must differ from an absent one: the first is
  // FoldRangeHint_some around an empty vector, the second FoldRangeHint_none.
  EXPECT_EQ(
      fold(FoldRangeHint{std::vector<ArrayDim<L>>{}}),
      "(Fold (Sum) (NilConditions) (Bool true) (FoldRangeHint_some (MkArrayDims (vec-empty))))");
  // Subscript styles have no such "none" form: an empty list is written as an empty container.
  EXPECT_EQ(text_of(bq_expr_to_engine_expr_latex(
                LE{LE::Subscript{body, {}, std::vector<bq::ast::SubscriptStyle>{}}})),
            "(Subscript (Bool true) (NilExprs) (MkSubscriptStyles (vec-empty)))");
  EXPECT_EQ(
      text_of(bq_expr_to_engine_expr_latex(LE{LE::Subscript{
          body, {}, std::vector{bq::ast::SubscriptStyle::Sup, bq::ast::SubscriptStyle::Parens}}})),
      "(Subscript (Bool true) (NilExprs) (MkSubscriptStyles (vec-of (Sup) (Parens))))");
  using C = Condition<L>;
  EXPECT_EQ(text_of(bq_condition_to_engine_expr_latex(
                C{C::BelongTo{body, body, bq::ast::SetKind::Natural}})),
            "(BelongTo (Bool true) (Bool true) (SNatural))");
  // An extension node carries its LaTeX as printed text.
  LatexNode sqrt{LatexNode::Command{
      "sqrt",
      {bq::ast::LatexArg{bq::ast::LatexArg::Kind::FixArg, {LatexNode{LatexNode::Raw{"x"}}}}}}};
  // The printed LaTeX is \sqrt{x}. The engine text doubles its backslash inside the quotes, and
  // the C++ literal doubles both again.
  EXPECT_EQ(text_of(bq_expr_to_engine_expr_latex(LE{LE::Ext{sqrt}})), "(Ext \"\\\\sqrt{x}\")");
}

TEST(QueryPatterns, OpenVariablesBecomeRuleVariables) {
  // A rule variable's name joins the name, suffix and nonce with underscores. A minus sign becomes
  // `n`, so the nonce -7 gives ?y_1_n7.
  VarSet open{var("x", 0, 7), var("y", 1, -7)};
  EXPECT_EQ(text_of(bq_expr_to_engine_pattern(pvar("x", 0, 7), open)), "?x_0_7");
  EXPECT_EQ(text_of(bq_expr_to_engine_pattern(pvar("y", 1, -7), open)), "?y_1_n7");
  // Same name and suffix, another nonce: not open.
  EXPECT_EQ(text_of(bq_expr_to_engine_pattern(pvar("x", 0, 2), open)),
            "(Var (MkVar \"x\" 0 (MkNonce 2)))");
  // Everywhere: twice in one expression, in nested lists, in a type of a signature, in a
  // lambda's hint and inside dictionary entries and conditions.
  PE x = pvar("x", 0, 7);
  // The first x has nonce 2 and is not open, so it must stay a MkVar term, while the x two lists
  // deeper has nonce 7 and is replaced. Matching therefore looks at the whole variable at every
  // depth.
  PE nested = tuple({pvar("x", 0, 2), PE{PE::List{{tuple({x})}}}});
  EXPECT_EQ(
      text_of(bq_expr_to_engine_pattern(bin(MathBinOp::Mul, x, nested), open)),
      "(Bin ?x_0_7 (BMul) (Tuple (ConsExprs (Var (MkVar \"x\" 0 (MkNonce 2))) (ConsExprs (List "
      "(ConsExprs (Tuple (ConsExprs ?x_0_7 (NilExprs))) (NilExprs))) (NilExprs)))))");
  PT range{PT::RangeNat{x}};
  EXPECT_EQ(text_of(bq_expr_to_engine_pattern(PE{PE::Sig{range, num(1)}}, open)),
            "(Sig (RangeNatTy ?x_0_7) (Scalar (f64_with_fin_f64_ops 1.0)))");
  // The same x stands as the lambda's variable, its body and inside its type, and all three become
  // one rule variable, which makes the pattern demand equal terms there.
  EXPECT_EQ(text_of(bq_expr_to_engine_pattern(
                PE{PE::Lam{x, x, OptionalBQType<P>{PT{PT::ElementOf{x}}}}}, open)),
            "(Lam ?x_0_7 ?x_0_7 (OptionalType_some (ElementOfTy ?x_0_7)))");
  EXPECT_EQ(
      text_of(bq_expr_to_engine_pattern(PE{PE::Dict{{BQExprPair<P>{x, num(2)}}}}, open)),
      "(Dict (MkExprPairs (vec-of (MkBQExprPair ?x_0_7 (Scalar (f64_with_fin_f64_ops 2.0))))))");
  using C = Condition<P>;
  EXPECT_EQ(
      text_of(bq_condition_to_engine_pattern(C{C::BelongTo{x, fvar("S"), bq::ast::NoExt{}}}, open)),
      "(BelongTo ?x_0_7 (FVar \"S\") (MkNoExt))");
  // Reaches x through a dimension, then a type, then an expression, so the open set has to be
  // passed down through all three encoders.
  ArrayDim<P> dim{ArrayDim<P>::AtMost{range}};
  EXPECT_EQ(text_of(array_dim_to_engine_pattern(dim, open)), "(AtMost (RangeNatTy ?x_0_7))");
}

TEST(QueryPatterns, AnEmptySetGivesTheEncoding) {
  RecordGenerator<P> gen(11);
  const VarSet none;
  for (int i = 0; i < 200; ++i) {
    PE e = gen.expr(4);
    // Compares the expressions themselves, not their text, and stops at the first generated one
    // that differs.
    ASSERT_EQ(bq_expr_to_engine_pattern(e, none), bq_expr_to_engine_expr(e));
  }
}

TEST(QueryPatterns, BoundVariablesOfAPattern) {
  PE pattern = tuple({pvar("x"), tuple({pvar("y"), pvar("z")}), pvar("x")});
  std::vector<Var> vars = pattern_bound_vars(pattern);
  // Variables are collected left to right through nested tuples. x stands at both ends, so a size
  // of four, not three, shows that repeats are kept.
  ASSERT_EQ(vars.size(), 4u);
  EXPECT_EQ(vars[0], var("x"));
  EXPECT_EQ(vars[1], var("y"));
  EXPECT_EQ(vars[2], var("z"));
  // A pattern that binds nothing, such as a number, gives an empty list and no error.
  EXPECT_TRUE(pattern_bound_vars(num(1)).empty());
  EXPECT_TRUE(pattern_bound_vars(PE{PE::Nothing{}}).empty());
}

TEST(ListBuilders, OwnedAndReadyElements) {
  using bq::support::Symbol;
  // Each symbol becomes a variable in the list with its name unchanged, so `?b` keeps its mark and
  // `a` gains none.
  EXPECT_EQ(text_of(build_vec_list_expr_o(
                {Symbol::intern("a"), Symbol::intern("?b"), Symbol::intern("c")})),
            "(ConsExprs a (ConsExprs ?b (ConsExprs c (NilExprs))))");
  EXPECT_EQ(text_of(build_vec_list_expr_q({})), "(MkArrayDims (vec-empty))");
  std::vector<eqsat::Expr> one;
  one.push_back(eqsat::var("d"));
  // This builder wraps each ready expression in Fixed, so d becomes a dimension and is not placed
  // in the vector bare.
  EXPECT_EQ(text_of(build_vec_list_expr_q(std::move(one))), "(MkArrayDims (vec-of (Fixed d)))");
  EXPECT_EQ(text_of(build_vec_list_expr_of_strs(std::vector<std::string>{"q\"uote"})),
            "(MkStrs (vec-of \"q\\\"uote\"))");
  // Owned records give the list of the same records borrowed.
  std::vector<PE> items = {num(1), tuple({fvar("a")})};
  EXPECT_EQ(build_vec_list_expr_l(items), build_vec_list_expr_of_exprs<P>(items));
  // A ready expression is taken as it is, whatever the list sort.
  EXPECT_EQ(text_of(build_exprs_list_expr(eqsat::var("rest"))), "rest");
  EXPECT_EQ(text_of(build_array_dims_list_expr(std::vector<ArrayDim<P>>{})),
            "(MkArrayDims (vec-empty))");
  EXPECT_EQ(text_of(build_exprs_list_expr(std::vector<PE>{})), "(NilExprs)");
  std::vector<eqsat::Expr> args;
  // The range is half open and the names are appended to `args`: 2 to 4 adds x2 and x3, 10 to 11
  // adds x10, and 0 to 0 adds nothing, which leaves three.
  egglog_arg_vars(2, 4, args);
  egglog_arg_vars(10, 11, args);
  egglog_arg_vars(0, 0, args);
  ASSERT_EQ(args.size(), 3u);
  EXPECT_EQ(text_of(args[0]) + text_of(args[1]) + text_of(args[2]), "?_x2?_x3?_x10");
}

}  // namespace
