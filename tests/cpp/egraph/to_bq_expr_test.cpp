// The conversion of trees into BQExpr: bound variables by name, suffix and nonce, the node
// table, stream expressions as comprehensions, and the typing facts it records.
#include <gtest/gtest.h>

#include <set>

#include "ast/build.h"
#include "ast/deep_recursion.h"
#include "egraph/tree/to_bq_expr.h"
#include "support/interrupt.h"
#include "tree_fixtures.h"

namespace bq::egraph::testing {
namespace {

using tt::e;

using tt::LRef;
using B = MathBinOp;

LRef add_of(LRef l, LRef r) {
  return e(ast::build::overloaded_binary_numeric(ast::located(ast::BinaryNumericOp::Add),
                                                 std::move(l), std::move(r)));
}
LRef mul_of(LRef l, LRef r) {
  return e(ast::build::overloaded_binary_numeric(ast::located(ast::BinaryNumericOp::Mul),
                                                 std::move(l), std::move(r)));
}
LRef product_of(std::vector<LRef> sets) {
  return e(ast::build::to_stream(tt::tuple(std::move(sets))));
}
LRef lam_i(const char* hint, LRef body) { return tt::lam(tt::pvar(0, hint), std::move(body)); }
LRef at(LRef body, std::vector<LRef> subscripts) {
  return e(ast::build::subscript(
      std::move(body), ast::located(ast::SubscriptItems<ast::LatexPhase>(std::move(subscripts)))));
}
PE plain(const LRef& tree) {
  PlainTypingFacts facts;
  return expression_to_bq_expr(typed(tree)->inner, conversion_env_new(), facts);
}
Comprehension<P> scope_of(const LRef& tree) {
  PlainTypingFacts facts;
  auto c = convert_bound_scope(typed(tree)->inner, conversion_env_new(), facts);
  if (!c) ADD_FAILURE() << "no comprehension";
  return c ? std::move(*c) : Comprehension<P>{};
}

TEST(StreamComprehensions, ProductsNameTheirComponentsByPosition) {
  EXPECT_TRUE(
      same_shape(scope_of(product_of({tt::var("A"), tt::var("S")})),
                 comprehension(tuple({pvar("i"), pvar("j")}),
                               {belong(pvar("i"), fvar("A")), belong(pvar("j"), fvar("S"))})));
  std::vector<LRef> eight(8, tt::var("A"));
  Comprehension<P> c = scope_of(product_of(eight));
  std::vector<std::pair<std::string, std::uint64_t>> names;
  for (const PE& item : std::get<PE::Tuple>(c.term.node).items) {
    const Var& v = std::get<PE::Var>(item.node).var;
    names.emplace_back(std::string(v.name.text()), v.suffix);
  }
  EXPECT_EQ(names,
            (std::vector<std::pair<std::string, std::uint64_t>>{
                {"i", 0}, {"j", 0}, {"k", 0}, {"l", 0}, {"m", 0}, {"n", 0}, {"i", 1}, {"i", 2}}));
  EXPECT_EQ(c.conditions.size(), 8u);
  EXPECT_TRUE(same_shape(scope_of(product_of({})), comprehension(tuple({}), {})));
}

TEST(StreamComprehensions, MapsFiltersAndFlatMapsBecomeConditions) {
  // map(λi. i + 1, map(λi. i * 2, A)): the source's variable takes the next suffix.
  const LRef inner = map_of(lam_i("i", mul_of(tt::bvar(0), tt::flt(2.0))), tt::var("A"));
  EXPECT_TRUE(
      same_shape(scope_of(map_of(lam_i("i", add_of(tt::bvar(0), tt::flt(1.0))), inner)),
                 comprehension(bin(B::Add, pvar("i"), num(1.0)),
                               {belong(pvar("i", 1), fvar("A")),
                                let_cond(pvar("i"), bin(B::Mul, pvar("i", 1), num(2.0)))})));
  // A filter's term is its variable.
  const LRef positive = tt::compare(ast::ComparisonOp::Geq, tt::bvar(0), tt::flt(1.0));
  EXPECT_TRUE(same_shape(scope_of(filter_of(lam_i("i", positive), tt::var("A"))),
                         comprehension(pvar("i"), {belong(pvar("i"), fvar("A")),
                                                   such_that(bin(B::Geq, pvar("i"), num(1.0)))})));
  // flat_map(λr. B[r], range(n)): the element of the inner stream is x.
  const LRef rows =
      flat_map_of(lam_i("r", at(tt::var("B"), {tt::bvar(0)})), tt::range_to(tt::var("n")));
  EXPECT_TRUE(same_shape(
      scope_of(rows),
      comprehension(pvar("x"),
                    {belong(pvar("r"), prim(MathPrimOp::Range, {fvar("n")})),
                     belong(pvar("x"), PE{PE::Subscript{fvar("B"), {pvar("r")}, ast::NoExt{}}})})));
}

TEST(StreamComprehensions, FreeNamesOfABodyReserveSuffixes) {
  PlainTypingFacts facts;
  PlainConversionEnv env = conversion_env_new();
  conversion_env_bind_one_in_place(env, support::Symbol::intern("x"));  // x is an item of the model
  const auto element_suffix = [&](LRef body) {
    auto c =
        convert_bound_scope(typed(flat_map_of(lam_i("r", body), tt::var("A")))->inner, env, facts);
    return std::get<PE::Var>(c->term.node).var.suffix;
  };
  // Each occurrence of the free name x in the body counts once more before the element's x.
  EXPECT_EQ(element_suffix(tt::var("v")), 1u);
  EXPECT_EQ(element_suffix(mul_of(tt::var("x"), tt::var("v"))), 2u);
}

TEST(StreamComprehensions, BodiesOfOtherStreamsAreMemberships) {
  PlainTypingFacts facts;
  const PlainConversionEnv env = conversion_env_new();
  const VarPattern v{VarPattern::Named{var("v")}};
  const auto body_of = [&](const LRef& tree) {
    return convert_bound_scope_body(typed(tree)->inner, v, env, facts);
  };
  // The ToStream wrapper is dropped; an integer literal is its float.
  EXPECT_TRUE(same_shape(comprehension(PE{}, body_of(e(ast::build::to_stream(tt::lit(5))))),
                         comprehension(PE{}, {belong(pvar("v"), num(5.0))})));
  EXPECT_TRUE(same_shape(comprehension(PE{}, body_of(tt::var("A"))),
                         comprehension(PE{}, {belong(pvar("v"), fvar("A"))})));
  // A map whose function is no lambda is no comprehension: a call.
  EXPECT_FALSE(convert_bound_scope(typed(map_of(tt::var("f"), tt::var("A")))->inner, env, facts));
}

TEST(BoundVariables, SiblingsShareSuffixesNestedBindersCountOn) {
  // (λi. i, λi. λi. i): siblings both give i/0 with different nonces; the nested i is i/1.
  const LRef tree = tt::tuple({lam_i("i", tt::bvar(0)), lam_i("i", lam_i("i", tt::bvar(0)))});
  LatexBQExpr latex = expression_to_bq_expr_5(tree->inner, latex_conversion_env_new({}));
  const auto& items = std::get<LatexBQExpr::Tuple>(latex.node).items;
  const auto pattern_var = [](const LatexBQExpr& lam) {
    return std::get<LatexBQExpr::Var>(std::get<LatexBQExpr::Lam>(lam.node).pattern->node).var;
  };
  const Var first = pattern_var(items[0]);
  const Var second = pattern_var(items[1]);
  const Var nested = pattern_var(*std::get<LatexBQExpr::Lam>(items[1].node).body);
  EXPECT_EQ(first.suffix, 0u);
  EXPECT_EQ(second.suffix, 0u);
  EXPECT_NE(first.nonce, second.nonce);
  EXPECT_EQ(nested.suffix, 1u);
  // The body names the nested variable, nonce included.
  const auto& nested_lam =
      std::get<LatexBQExpr::Lam>(std::get<LatexBQExpr::Lam>(items[1].node).body->node);
  EXPECT_EQ(std::get<LatexBQExpr::Var>(nested_lam.body->node).var, nested);
}

TEST(BoundVariables, DanglingVariablesAndTypeHintsOutsideTheirLambda) {
  // λi. BVar(2, 3): past every binder, a variable of its own name with suffix and nonce 0.
  LatexBQExpr dangling =
      expression_to_bq_expr_5(lam_i("i", tt::bvar(2, 3))->inner, latex_conversion_env_new({}));
  const Var v =
      std::get<LatexBQExpr::Var>(std::get<LatexBQExpr::Lam>(dangling.node).body->node).var;
  EXPECT_EQ(v, (Var{support::Symbol::intern("__dangling_bvar_3"), 0, Nonce{0}}));
  // λi. λj: naturals below BVar(0, 0). j: the hint's variable is i, not j.
  const LRef hinted =
      lam_i("i", tt::lam(tt::pvar(0, "j"), tt::bvar(0), tt::lt(tt::lrange(tt::bvar(0)))));
  LatexBQExpr out = expression_to_bq_expr_5(hinted->inner, latex_conversion_env_new({}));
  const auto& outer = std::get<LatexBQExpr::Lam>(out.node);
  const auto& inner = std::get<LatexBQExpr::Lam>(outer.body->node);
  const auto& hint = std::get<BQType<L>::RangeNat>((*inner.type_hint)->node);
  EXPECT_EQ(std::get<LatexBQExpr::Var>(hint.bound->node).var,
            std::get<LatexBQExpr::Var>(outer.pattern->node).var);
}

TEST(NodeTable, OperatorsAxesSlicesAndLiterals) {
  using ast::OverloadedFoldOp;
  const auto tensor_fold = [](std::optional<std::vector<ast::Located<std::uint64_t>>> axes) {
    return e(ast::build::fold_tensor_like(ast::located(OverloadedFoldOp::Sum), tt::var("C"),
                                          std::move(axes)));
  };
  EXPECT_TRUE(same_shape(
      plain(
          tensor_fold(std::vector{ast::located<std::uint64_t>(0), ast::located<std::uint64_t>(2)})),
      PE{PE::TensorFold{OverloadedFoldOp::Sum, fvar("C"), {num(0.0), num(2.0)}, ast::NoExt{}}}));
  EXPECT_TRUE(same_shape(plain(tensor_fold(std::vector<ast::Located<std::uint64_t>>{})),
                         PE{PE::TensorFold{OverloadedFoldOp::Sum, fvar("C"), {}, ast::NoExt{}}}));
  EXPECT_TRUE(same_shape(plain(tensor_fold(std::nullopt)),
                         PE{PE::Fold{OverloadedFoldOp::Sum, {}, fvar("C"), ast::NoExt{}}}));
  // min and max by name; comparisons by name (< is Lt, not the fifth of MathBinOp).
  const auto numeric = [](ast::BinaryNumericOp op) {
    return e(ast::build::overloaded_binary_numeric(ast::located(op), tt::var("x"), tt::lit(3)));
  };
  EXPECT_TRUE(
      same_shape(plain(numeric(ast::BinaryNumericOp::Min)), bin(B::Min, fvar("x"), num(3.0))));
  EXPECT_TRUE(
      same_shape(plain(numeric(ast::BinaryNumericOp::Max)), bin(B::Max, fvar("x"), num(3.0))));
  EXPECT_TRUE(same_shape(plain(tt::compare(ast::ComparisonOp::Lt, tt::var("x"), tt::flt(1.5))),
                         bin(B::Lt, fvar("x"), num(1.5))));
  // A slice with only a stop; a roll with and without its axis.
  const LRef sliced = at(tt::var("A"), {e(ast::build::slice(ast::located(ast::SliceSpec<tt::LP>{
                                           std::nullopt, tt::lit(2), std::nullopt})))});
  EXPECT_TRUE(same_shape(
      plain(sliced),
      PE{PE::Subscript{fvar("A"), {PE{PE::Slice{PE{}, num(2.0), PE{}}}}, ast::NoExt{}}}));
  EXPECT_TRUE(same_shape(plain(e(ast::build::roll(tt::var("A"), tt::lit(1), std::nullopt))),
                         prim(MathPrimOp::Roll, {fvar("A"), num(1.0)})));
  EXPECT_TRUE(same_shape(plain(e(ast::build::roll(tt::var("B"), tt::lit(1), 1))),
                         prim(MathPrimOp::Roll, {fvar("B"), num(1.0), num(1.0)})));
}

TEST(TypingFacts, OneFactPerSubexpressionChildrenFirst) {
  PlainTypingFacts facts;
  const PE out = expression_to_bq_expr(typed(add_of(tt::var("x"), tt::var("x")))->inner,
                                       conversion_env_new(), facts);
  ASSERT_EQ(facts.size(), 2u);  // x (both occurrences) then x + x
  EXPECT_TRUE(same_shape(facts.expression(0), fvar("x")));
  EXPECT_TRUE(same_shape(facts.expression(1), out));
  EXPECT_EQ(ast::display_type(*facts[1].type), "float!");
}

TEST(TypingFacts, TwoTypesOfOneExpressionJoin) {
  // A tuple of the literal 1 typed natural and typed integer, built by hand.
  using TE = typing::Expr;
  const auto one = [](ast::ScalarKind kind) {
    ast::LiteralValue<ast::TypedPhase> value = ast::LiteralValue<ast::TypedPhase>::Integer{
        ast::located<std::int64_t>(1), std::get<ast::WithType>(typed_ext(typing::bool_type()))};
    return ast::located_expr(TE{TE::Literal{ast::located(std::move(value)),
                                            typed_ext(typing::scalar(ast::Stage::Static, kind))}});
  };
  const TE tuple{TE::Tuple{{one(ast::ScalarKind::Natural), one(ast::ScalarKind::Integer)},
                           typed_ext(typing::bool_type())}};
  PlainTypingFacts facts;
  expression_to_bq_expr(tuple, conversion_env_new(), facts);
  ASSERT_EQ(facts.size(), 2u);
  EXPECT_EQ(ast::display_type(*facts[0].type), "int");
  EXPECT_TRUE(same_shape(facts[0].engine_type, BQType<P>{BQType<P>::Scalar{ast::ScalarKind::Integer,
                                                                           ast::Stage::Static}}));
}

TEST(TypingFacts, LiteralDataConvertedAgainGivesTheSameValueAndFacts) {
  // A list of literals (a domain written as a Python list), of strings and of pairs, met a
  // second time: the same expression, interned as the same term, and the same facts counted
  // since a mark as a first conversion counts them.
  std::vector<tt::LRef> strings, pairs;
  for (int k = 0; k < 40; ++k) {
    strings.push_back(tt::str("label" + std::to_string(k % 30)));  // repeats among them
    pairs.push_back(tt::tuple({tt::lit(k), tt::str("p" + std::to_string(k))}));
  }
  // As a family's domain: a stream of the list, whose cell the conversion meets.
  for (const tt::LRef& tree : {e(ast::build::to_stream(tt::list(std::move(strings)))),
                               e(ast::build::to_stream(tt::list(std::move(pairs))))}) {
    const typing::ExprRef list = typed(tree);
    PlainTypingFacts fresh;
    const PE expected = expression_to_bq_expr(list->inner, conversion_env_new(), fresh);
    const std::vector<std::size_t> first = fresh.facts_since(0);

    PlainTypingFacts facts;
    (void)expression_to_bq_expr(list->inner, conversion_env_new(), facts);
    const std::size_t mark = facts.mark();
    const PE again = expression_to_bq_expr(list->inner, conversion_env_new(), facts);
    EXPECT_EQ(again, expected);
    EXPECT_EQ(facts.facts_since(mark), first);
    EXPECT_EQ(facts.size(), fresh.size());
    EXPECT_EQ(facts.key_of(again), facts.key_of(expected));
  }
}

TEST(DeepTrees, AChainOfTenThousandAdditionsConverts) {
  LRef chain = tt::var("x");
  for (int i = 0; i < 10000; ++i) chain = add_of(std::move(chain), tt::var("v"));
  PlainTypingFacts facts;
  const PE out = expression_to_bq_expr(typed(chain)->inner, conversion_env_new(), facts);
  EXPECT_EQ(facts.size(), 10002u);  // x, v and every partial sum
  std::size_t depth = 0;
  for (const PE* node = &out; const auto* sum = std::get_if<PE::Bin>(&node->node);
       node = &*sum->lhs)
    ++depth;
  EXPECT_EQ(depth, 10000u);
  EXPECT_EQ(type_of_seed_actions(facts).size(), 2u * 10002u);  // a definition and a type each
}

// A stop polled deep in a conversion is thrown from the conversion, wherever a level noted it,
// with the depth count as it was; the placeholder a stopped level returns is not remembered as
// the conversion of literal data, which the facts table gives back when the data is met again.
TEST(DeepTrees, AStopIsThrownFromTheConversionAndRemembersNothingConverted) {
  LRef chain = tt::var("x");
  for (int i = 0; i < 10000; ++i) chain = add_of(std::move(chain), tt::var("v"));
  std::vector<tt::LRef> pairs;
  for (int k = 0; k < 5000; ++k)
    pairs.push_back(tt::tuple({tt::lit(k), tt::str("p" + std::to_string(k))}));
  const LRef domain = e(ast::build::to_stream(tt::list(std::move(pairs))));
  support::set_interrupt_handler(nullptr);  // without a handler, flagged work stops
  for (const typing::ExprRef& tree : {typed(chain), typed(domain)}) {
    PlainTypingFacts facts;
    support::request_interrupt();
    EXPECT_THROW((void)expression_to_bq_expr(tree->inner, conversion_env_new(), facts),
                 support::Interrupted);
    EXPECT_FALSE(support::interrupt_requested());
    EXPECT_EQ(ast::recursion_state().depth, 0u);
    PlainTypingFacts fresh;
    EXPECT_EQ(expression_to_bq_expr(tree->inner, conversion_env_new(), facts),
              expression_to_bq_expr(tree->inner, conversion_env_new(), fresh));
  }
}

}  // namespace
}  // namespace bq::egraph::testing
